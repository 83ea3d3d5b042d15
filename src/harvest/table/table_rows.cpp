/*
 * Fills, joins, shortens and compares tables whose cell texts lie in shared blocks. Cells are
 * added at the end of the last block, and a row counts only once end_row records where its cells
 * stop; until then it is open and can be dropped. When the last block is full, make_room starts
 * another and carries the open row over, so a finished row never spans two blocks. Reading and
 * taking rows off the front work on finished rows alone.
 */
#include "harvest/table/table_rows.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace harvest {

namespace {

// Blocks start small, for the many short tables of a harvest, and double up to one huge page,
// so a large table wastes at most the unused middle of its last block.
constexpr std::size_t kFirstBlock = std::size_t{1} << 14;
constexpr std::size_t kLargestBlock = kHugePageSize;
constexpr std::size_t kBoundSize = sizeof(std::uint32_t);
// The largest multiple of a huge page that 32 bits can hold, 4 GiB less 2 MiB, since cell bounds
// are 32-bit offsets.
constexpr std::size_t kMaxCapacity =
    std::numeric_limits<std::uint32_t>::max() & ~(kHugePageSize - 1);

}  // namespace

// Compares cell by cell, so "ab", "c" differs from "a", "bc" though the joined text is the same.
bool operator==(const RowView& a, const RowView& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

TableRows::TableRows(std::initializer_list<std::initializer_list<std::string_view>> rows) {
    for (const auto& cells : rows) {
        add_row(cells);
    }
}

// A plain member move would leave the old size_ beside an emptied block list, so both are
// exchanged.
TableRows::TableRows(TableRows&& other) noexcept
    : blocks_(std::exchange(other.blocks_, {})), size_(std::exchange(other.size_, 0)) {}

TableRows& TableRows::operator=(TableRows&& other) noexcept {
    if (this != &other) {
        blocks_ = std::exchange(other.blocks_, {});
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

RowView TableRows::operator[](std::size_t index) const {
    for (const Block& block : blocks_) {
        if (index < block.row_count()) {
            return block.row(block.first_row + index);
        }
        index -= block.row_count();
    }
    throw std::out_of_range("TableRows: no row " + std::to_string(index));
}

std::size_t TableRows::text_bytes() const {
    std::size_t bytes = 0;
    for (const Block& block : blocks_) {
        // Finished rows lie back to back, so two bounds give the sum; rows taken off the front and
        // the open row are left out.
        bytes += block.bound(block.rows.back()) - block.bound(block.rows[block.first_row]);
    }
    return bytes;
}

// Cells already ended in an open row become the first cells of this one, as nothing closes that
// row beforehand.
void TableRows::add_row(RowView row) {
    for (std::string_view cell : row) {
        start_cell();
        append_to_cell(cell);
        end_cell(0, cell.size());
    }
    end_row();
}

void TableRows::add_row(std::initializer_list<std::string_view> cells) {
    for (std::string_view cell : cells) {
        start_cell();
        append_to_cell(cell);
        end_cell(0, cell.size());
    }
    end_row();
}

void TableRows::end_row() {
    if (blocks_.empty()) {
        // A first row without cells has allocated nothing yet, but its end still needs a block to
        // be recorded in.
        make_room(0);
    }
    Block& block = blocks_.back();
    block.used = block.bound(block.bounds - 1);  // text of a cell left open is not kept
    block.rows.push_back(static_cast<std::uint32_t>(block.bounds - 1));
    ++size_;
}

void TableRows::drop_open_row() {
    if (blocks_.empty()) {
        return;
    }
    Block& block = blocks_.back();
    // With rows.back() at 6 and three cells ended since, bounds falls from 10 to 7: bound 6 stays,
    // as it ends the last finished row.
    block.bounds = block.rows.back() + 1;
    block.used = block.bound(block.bounds - 1);
}

void TableRows::append(TableRows&& other) {
    if (&other == this || other.blocks_.empty()) {
        return;
    }
    if (!blocks_.empty() && blocks_.back().row_count() == 0) {
        // A last block without finished rows would only hold memory in the middle of the list,
        // where nothing fills it again.
        blocks_.pop_back();
    }
    if (blocks_.empty()) {
        blocks_ = std::move(other.blocks_);
    } else {
        blocks_.insert(blocks_.end(), std::make_move_iterator(other.blocks_.begin()),
                       std::make_move_iterator(other.blocks_.end()));
    }
    size_ += other.size_;
    other.blocks_.clear();
    other.size_ = 0;
}

void TableRows::pop_front() {
    for (auto block = blocks_.begin(); block != blocks_.end(); ++block) {
        if (block->row_count() == 0) {
            continue;
        }
        ++block->first_row;
        --size_;
        // A used-up block gives its memory back, unless it is the one being filled.
        if (block->row_count() == 0 && block + 1 != blocks_.end()) {
            // Erasing invalidates the loop's iterator, so the function has to return right after
            // it.
            blocks_.erase(block);
        }
        return;
    }
}

void TableRows::clear() {
    if (blocks_.empty()) {
        return;
    }
    if (blocks_.size() > 1) {
        blocks_.front() = std::move(blocks_.back());
        blocks_.resize(1);
    }
    Block& block = blocks_.front();
    block.used = 0;
    block.bounds = 1;
    block.rows.assign(1, 0);
    block.first_row = 0;
    size_ = 0;
}

std::size_t TableRows::reserved_bytes() const {
    std::size_t bytes = 0;
    for (const Block& block : blocks_) {
        bytes += block.capacity;
    }
    return bytes;
}

void TableRows::shrink_to_fit() {
    if (blocks_.empty()) {
        return;
    }
    Block& last = blocks_.back();
    const std::size_t bound_bytes = kBoundSize * last.bounds;
    // Rounded up to whole bounds, because bounds are laid down from the block's end and must stay
    // aligned: 10 text bytes and 3 bounds need 22 bytes and get 24.
    const std::size_t needed =
        std::max(kBoundSize, (last.used + bound_bytes + kBoundSize - 1) / kBoundSize * kBoundSize);
    // A block at least half used is left as it is: the copy would save little.
    if (needed * 2 > last.capacity) {
        return;
    }
    Block fresh;
    fresh.memory = allocate_block_memory(needed);
    fresh.capacity = needed;
    std::memcpy(fresh.memory.get(), last.memory.get(), last.used);
    // Bounds count from the start of the text, so they are copied unchanged to the new end.
    std::memcpy(fresh.memory.get() + needed - bound_bytes,
                last.memory.get() + last.capacity - bound_bytes, bound_bytes);
    fresh.used = last.used;
    fresh.bounds = last.bounds;
    fresh.rows = std::move(last.rows);
    fresh.rows.shrink_to_fit();
    fresh.first_row = last.first_row;
    last = std::move(fresh);
}

void TableRows::make_room(std::size_t extra) {
    std::size_t capacity = kFirstBlock;
    std::size_t open_start = 0;
    std::size_t open_bytes = 0;
    std::size_t open_cells = 0;
    if (!blocks_.empty()) {
        const Block& last = blocks_.back();
        capacity = std::clamp(last.capacity * 2, kFirstBlock, kLargestBlock);
        open_start = last.bound(last.rows.back());
        open_bytes = last.used - open_start;
        open_cells = last.bounds - 1 - last.rows.back();
    }
    // The open row with the new text and a bound for each of its cells and the next one.
    const std::size_t needed = open_bytes + extra + kBoundSize * (open_cells + 2);
    // Half the maximum, so that doubling needed and rounding up to a huge page still stays within
    // kMaxCapacity.
    if (needed > kMaxCapacity / 2) {
        throw std::length_error("TableRows: a row of more than 2 GiB");
    }
    // Twice the need lets a long row grow before it moves again: 30020 bytes needed after a
    // 16384-byte block give 60040, not 32768.
    capacity = std::max(capacity, 2 * needed);
    const std::size_t unit = capacity >= kHugePageSize ? kHugePageSize : kBoundSize;
    capacity = (capacity + unit - 1) / unit * unit;

    Block fresh;
    fresh.memory = allocate_block_memory(capacity);
    fresh.capacity = capacity;
    *fresh.bound_base() = 0;
    if (!blocks_.empty()) {
        // The open row moves whole, so that every row lies in one block.
        Block& last = blocks_.back();
        std::memcpy(fresh.memory.get(), last.memory.get() + open_start, open_bytes);
        fresh.used = open_bytes;
        // Bounds are rebased to the new block: with open_start 500, bounds 520 and 560 become 20
        // and 60.
        for (std::size_t k = 1; k <= open_cells; ++k) {
            *(fresh.bound_base() - k) =
                static_cast<std::uint32_t>(last.bound(last.rows.back() + k) - open_start);
        }
        fresh.bounds = open_cells + 1;
        last.bounds = last.rows.back() + 1;
        last.used = open_start;
        if (last.row_count() == 0) {
            // Without finished rows the old block has nothing left to keep, so it is replaced and
            // its memory freed.
            last = std::move(fresh);
            return;
        }
    }
    blocks_.push_back(std::move(fresh));
}

bool operator==(const TableRows& a, const TableRows& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace harvest
