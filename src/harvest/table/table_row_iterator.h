#pragma once

#include <cstddef>
#include <iterator>

#include "harvest/table/row_view.h"
#include "harvest/table/table_block.h"

namespace harvest {

// The rows of a TableRows in order, block after block.
class TableRowIterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = RowView;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = RowView;

    TableRowIterator() = default;
    TableRowIterator(const TableBlock* block, const TableBlock* end) : block_(block), end_(end) {
        settle();
    }

    RowView operator*() const { return block_->row(row_); }
    TableRowIterator& operator++() {
        ++row_;
        settle();
        return *this;
    }
    TableRowIterator operator++(int) {
        TableRowIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const TableRowIterator& other) const {
        return block_ == other.block_ && row_ == other.row_;
    }

  private:
    // Moves past blocks whose rows are used up, so that an iterator is at a row or at end.
    void settle() {
        while (block_ != end_) {
            if (row_ < block_->first_row) {
                row_ = block_->first_row;
            }
            if (row_ + 1 < block_->rows.size()) {
                return;
            }
            ++block_;
            row_ = 0;
        }
        row_ = 0;
    }

    const TableBlock* block_ = nullptr;
    const TableBlock* end_ = nullptr;
    std::size_t row_ = 0;
};

}  // namespace harvest
