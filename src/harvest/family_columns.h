#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "harvest/table/row_view.h"
#include "harvest/table/table_rows.h"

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

// One row as the file writes it, its cells read in place; without a map, the row as it is.
class MappedRow {
  public:
    class iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        iterator() = default;
        iterator(RowView row, const ColumnMap* map, std::size_t column)
            : row_(row), map_(map), column_(column) {}

        std::string_view operator*() const { return cell_at(row_, map_, column_); }
        iterator& operator++() {
            ++column_;
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++column_;
            return before;
        }
        bool operator==(const iterator& other) const { return column_ == other.column_; }

      private:
        RowView row_;
        const ColumnMap* map_ = nullptr;
        std::size_t column_ = 0;
    };

    MappedRow() = default;
    MappedRow(RowView row, const ColumnMap* map)
        : row_(row), map_(map), size_(map ? map->width(row) : row.size()) {}

    std::size_t size() const { return size_; }
    std::string_view cell(std::size_t column) const { return cell_at(row_, map_, column); }
    iterator begin() const { return {row_, map_, 0}; }
    iterator end() const { return {row_, map_, size_}; }

  private:
    static std::string_view cell_at(RowView row, const ColumnMap* map, std::size_t column) {
        return map ? map->cell(row, column) : row[column];
    }

    RowView row_;
    const ColumnMap* map_ = nullptr;
    std::size_t size_ = 0;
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

// The rows of several chunks, read one after the other, each under the file's columns. Holds
// the lists, not the rows; a row is mapped as it is read.
class MergedRows {
  public:
    class iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = MappedRow;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = MappedRow;

        iterator() = default;
        iterator(const MergedRows* rows, std::size_t part) : rows_(rows), part_(part) {
            if (part_ < rows_->parts_.size()) {
                row_ = rows_->parts_[part_]->begin();
                settle();
            }
        }

        MappedRow operator*() const {
            const auto& map = rows_->columns_.maps[part_];
            return {*row_, map ? &*map : nullptr};
        }
        iterator& operator++() {
            ++row_;
            settle();
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const iterator& other) const {
            return part_ == other.part_ && row_ == other.row_;
        }

      private:
        // Moves past chunks whose rows are used up, so an iterator is at a row or at the end.
        void settle() {
            while (row_ == rows_->parts_[part_]->end()) {
                if (++part_ == rows_->parts_.size()) {
                    row_ = {};
                    return;
                }
                row_ = rows_->parts_[part_]->begin();
            }
        }

        const MergedRows* rows_ = nullptr;
        std::size_t part_ = 0;
        TableRows::iterator row_;
    };

    // `parts` and `columns.maps` go together, one per chunk with rows.
    MergedRows(std::span<const TableRows* const> parts, const FamilyColumns& columns)
        : parts_(parts), columns_(columns) {}

    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, parts_.size()}; }

  private:
    std::span<const TableRows* const> parts_;
    const FamilyColumns& columns_;
};

}  // namespace harvest
