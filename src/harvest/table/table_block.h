#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "harvest/table/block_memory.h"
#include "harvest/table/row_view.h"

namespace harvest {

// The storage of TableRows: one block of text and cell bounds, with the rows it holds.
// A block holds text from its start upwards and cell bounds from its end downwards, so
// it is full only when the two meet, whatever the length of the cells.
struct TableBlock {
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

}  // namespace harvest
