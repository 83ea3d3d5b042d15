#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "harvest/table/row_view.h"

namespace harvest {

// Where the cells of rows read under one chunk's header go under the family file's header.
// Columns are matched by name, a repeated name by its occurrence.
class ColumnMap {
  public:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // For each file column, the chunk's column under it or kNone; own_width is the number of
    // cells in the chunk's header.
    ColumnMap(std::vector<std::uint32_t> source, std::size_t own_width)
        : source_(std::move(source)), own_width_(own_width) {}

    // A row as long as its header fills every file column, then keeps the cells beyond its
    // header; a shorter row ends at the column of its last cell.
    std::size_t width(RowView row) const;
    std::string_view cell(RowView row, std::size_t column) const;

  private:
    std::vector<std::uint32_t> source_;
    std::size_t own_width_;
};

// The family file's columns: the first header with every new column inserted after the column
// it follows where it first appears (first, when it comes first), and each chunk's map.
struct FamilyColumns {
    std::vector<std::string_view> header;
    // One per chunk with rows; none where the chunk's header is the file's.
    std::vector<std::optional<ColumnMap>> maps;

    // Whether every chunk's header is the file's, so rows are written as they are.
    bool uniform() const;
};

// `headers` are those of the family's chunks with rows, in date order; the answer's views
// point into them. A header without cells keeps its rows as they are.
FamilyColumns merge_columns(std::span<const RowView> headers);

}  // namespace harvest
