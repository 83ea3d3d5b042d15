#pragma once

#include <cstddef>
#include <iterator>
#include <span>

#include "harvest/family_columns.h"
#include "harvest/mapped_row.h"
#include "harvest/table/table_rows.h"

namespace harvest {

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
