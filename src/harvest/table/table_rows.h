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

#include "harvest/table/row_view.h"
#include "harvest/table/table_block.h"
#include "harvest/table/table_row_iterator.h"

namespace harvest {

// Rows of cell texts. The text lives in a few large blocks, each row a run of cell offsets into
// its block, so a table costs little more than its text and takes no allocation per cell.
// Appending another table moves its blocks over; no cell is copied.
class TableRows {
    using Block = TableBlock;

  public:
    using iterator = TableRowIterator;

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
    // Gives back what the last block does not use, for a table kept long after it was read:
    // a few rows would otherwise hold a whole first block.
    void shrink_to_fit();
    // Bytes the blocks hold, used or not.
    std::size_t reserved_bytes() const;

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
