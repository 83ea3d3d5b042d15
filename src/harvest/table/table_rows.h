#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "harvest/table/block_memory.h"
#include "harvest/table/row_view.h"

namespace harvest {

// Rows of cell texts. The text lives in a few large blocks, each row a run of cell offsets into
// its block, so a table costs little more than its text and takes no allocation per cell.
// Appending another table moves its blocks over; no cell is copied.
class TableRows {
    // A block holds text from its start upwards and cell bounds from its end downwards, so
    // it is full only when the two meet, whatever the length of the cells.
    struct Block {
        BlockMemory memory;
        std::size_t capacity = 0;            // bytes of text and bounds together
        std::size_t used = 0;                // text bytes, the open cell's included
        std::size_t bounds = 1;              // bound k is where cell k starts; bound 0 is 0
        std::vector<std::uint32_t> rows{0};  // row r is cells [rows[r], rows[r + 1])
        std::uint32_t first_row = 0;         // rows before it were taken off the front

        std::uint32_t* bound_base() const {
            return reinterpret_cast<std::uint32_t*>(memory.get() + capacity) - 1;
        }
        std::uint32_t bound(std::size_t k) const {
            return *(bound_base() - static_cast<std::ptrdiff_t>(k));
        }
        std::size_t free_bytes() const { return capacity - used - sizeof(std::uint32_t) * bounds; }
        std::size_t row_count() const { return rows.size() - 1 - first_row; }
        RowView row(std::size_t r) const {
            return {memory.get(), bound_base() - rows[r], rows[r + 1] - rows[r]};
        }
    };

  public:
    class iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = RowView;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = RowView;

        iterator() = default;
        iterator(const Block* block, const Block* end) : block_(block), end_(end) { settle(); }

        RowView operator*() const { return block_->row(row_); }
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

        const Block* block_ = nullptr;
        const Block* end_ = nullptr;
        std::size_t row_ = 0;
    };

    TableRows() = default;
    TableRows(std::initializer_list<std::initializer_list<std::string_view>> rows);
    // What is moved from is left empty.
    TableRows(TableRows&& other) noexcept;
    TableRows& operator=(TableRows&& other) noexcept;
    TableRows(const TableRows&) = delete;
    TableRows& operator=(const TableRows&) = delete;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    iterator begin() const { return {blocks_.data(), blocks_.data() + blocks_.size()}; }
    iterator end() const {
        const Block* stop = blocks_.data() + blocks_.size();
        return {stop, stop};
    }
    // The first row; the table must not be empty.
    RowView front() const { return *begin(); }
    // Walks the blocks: meant for occasional access, not for loops (use the iterators).
    RowView operator[](std::size_t index) const;
    // Bytes of cell text in all rows.
    std::size_t text_bytes() const;

    void add_row(RowView row);
    void add_row(std::initializer_list<std::string_view> cells);
    // Moves the other table's rows to the end of this one. Neither may have an open row.
    void append(TableRows&& other);
    void pop_front();
    // Drops every row but keeps a block for the rows to come.
    void clear();

    // Filling cell by cell, as a reader does: the open row and its open cell are the end of
    // the storage, so a cell's text is written once, where it stays.
    void start_cell() {
        if (!blocks_.empty()) {
            Block& block = blocks_.back();
            block.used = block.bound(block.bounds - 1);
        }
    }
    void append_to_cell(std::string_view piece) {
        // Room is kept for the bound that ends the cell.
        if (blocks_.empty() || piece.size() + sizeof(std::uint32_t) > blocks_.back().free_bytes()) {
            make_room(piece.size());
        }
        Block& block = blocks_.back();
        std::memcpy(block.memory.get() + block.used, piece.data(), piece.size());
        block.used += piece.size();
    }
    // The open cell's text, to be cleaned in place.
    std::span<char> open_cell() {
        if (blocks_.empty()) {
            return {};
        }
        Block& block = blocks_.back();
        const std::size_t start = block.bound(block.bounds - 1);
        return {block.memory.get() + start, block.used - start};
    }
    // Ends the open cell, keeping the part of its text that starts at from.
    void end_cell(std::size_t from, std::size_t size) {
        if (blocks_.empty() || blocks_.back().free_bytes() < sizeof(std::uint32_t)) {
            make_room(0);
        }
        Block& block = blocks_.back();
        const std::size_t start = block.bound(block.bounds - 1);
        if (from > 0) {
            char* text = block.memory.get() + start;
            std::memmove(text, text + from, size);
        }
        block.used = start + size;
        *(block.bound_base() - block.bounds) = static_cast<std::uint32_t>(block.used);
        ++block.bounds;
    }
    // Cells ended in the open row.
    std::size_t open_row_size() const {
        return blocks_.empty() ? 0 : blocks_.back().bounds - 1 - blocks_.back().rows.back();
    }
    // The text of the last cell ended in the open row; the open row must have one.
    std::string_view last_open_row_cell() const {
        const Block& block = blocks_.back();
        const std::size_t start = block.bound(block.bounds - 2);
        return {block.memory.get() + start, block.bound(block.bounds - 1) - start};
    }
    void end_row();
    void drop_open_row();

  private:
    // Makes room for extra more bytes of the open cell, moving the open row to a new block.
    void make_room(std::size_t extra);

    std::vector<Block> blocks_;
    std::size_t size_ = 0;
};

bool operator==(const TableRows& a, const TableRows& b);

}  // namespace harvest
