#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/chunk_answers.h"
#include "harvest/date_chunks.h"
#include "harvest/table/row_view.h"

namespace harvest {

// The columns one header has and another lacks, matched by name and, for a repeated name, by
// its occurrence. A column that only moved is neither.
struct ColumnChange {
    std::vector<std::string> added;
    std::vector<std::string> missing;

    bool empty() const { return added.empty() && missing.empty(); }
    bool operator==(const ColumnChange&) const = default;
};

ColumnChange column_change(RowView before, RowView after);

// "Report columns changed in {direction} from {start} to {end}: added "A", "B"; missing "C"",
// with only the parts that apply.
std::string column_change_text(std::string_view direction, const DateChunk& chunk,
                               const ColumnChange& change);

// For a chunk just stored with rows: the record of how its header differs from that of the
// nearest earlier chunk with rows (the nearest later one when there is none), or nothing.
std::optional<std::string> column_change_record(const ChunkAnswers& answers, ChunkPlace place);

}  // namespace harvest
