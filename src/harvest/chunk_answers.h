#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "harvest/date_chunks.h"
#include "harvest/table/joined_rows.h"
#include "harvest/table/row_view.h"
#include "harvest/table/table_result.h"
#include "harvest/table/table_rows.h"

namespace harvest {

struct ChunkPlace {
    std::size_t family = 0;
    std::size_t chunk = 0;
    bool operator==(const ChunkPlace&) const = default;
};

// What every date chunk of a harvest answered, kept per family and in chunk order, so that a
// chunk fetched late (a retry) takes its place among the others and the files come out as if
// every chunk had answered the first time. It takes no lock: its owner guards it.
class ChunkAnswers {
  public:
    enum class State { waiting, fetched, failed };

    ChunkAnswers() = default;
    ChunkAnswers(std::vector<std::string> families, std::vector<DateChunk> chunks);

    const std::vector<std::string>& families() const { return families_; }
    const std::vector<DateChunk>& chunks() const { return chunks_; }

    // A table, an empty answer or the no-record answer counts as fetched; a failure as failed.
    void answer(ChunkPlace place, TableResult result);
    State state(ChunkPlace place) const;
    // Every chunk that failed, families in order and chunks in date order.
    std::vector<ChunkPlace> failed() const;
    // The family's chunks that are still to be fetched, in date order, and their number in all.
    std::vector<std::size_t> pending(std::size_t family) const;
    std::size_t pending_count() const;
    // Every failed chunk is to be fetched again; answers how many.
    std::size_t reset_failed();
    // The family's chunks that are not fetched: failed, or never reached.
    std::vector<DateChunk> lacking(std::size_t family) const;

    bool has_rows(std::size_t family) const;
    // The header of the family's first chunk, in date order, that has data rows.
    RowView header(std::size_t family) const;
    // The family's data rows, one table per chunk that has them, in date order.
    std::vector<const TableRows*> row_parts(std::size_t family) const;
    // The headers of those chunks, one for each table of row_parts.
    std::vector<RowView> part_headers(std::size_t family) const;
    // The chunk's header when it has data rows; empty otherwise.
    RowView header_with_rows(ChunkPlace place) const;

  private:
    struct Answer {
        State state = State::waiting;
        TableResult result;
    };
    const Answer& at(ChunkPlace place) const;

    std::vector<std::string> families_;
    std::vector<DateChunk> chunks_;
    std::vector<std::vector<Answer>> answers_;  // [family][chunk]
};

}  // namespace harvest
