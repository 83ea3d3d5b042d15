/*
 * Presents a row through an optional column map, which decides both how many cells there are and
 * what text each column gives. Iteration and indexed access share one lookup, so they agree on
 * every column. The map is held by bare pointer and must outlive the row and its iterators.
 */
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

#include "harvest/family_columns.h"
#include "harvest/table/row_view.h"

namespace harvest {

// One row as the file writes it, its cells read in place; without a map, the row as it is.
class MappedRow {
  public:
    // Carries its own row view and map pointer, so it does not depend on the MappedRow it came
    // from.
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
        // Compares the column alone, so both iterators must come from the same row.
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

}  // namespace harvest
