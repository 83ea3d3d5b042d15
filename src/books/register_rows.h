#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace books {

// One row of a register as read, before its cells mean anything.
struct RegisterRow {
    // A CSV file's line where the row starts, or a sheet's row number; both from 1.
    std::size_t number = 0;
    std::vector<std::string> cells;  // a sheet's gaps stay as empty cells
};

using RowSink = std::function<void(const RegisterRow&)>;

// "B7": a sheet's column (from 0) and row (from 1) as Excel names the cell.
std::string cell_reference(std::size_t column, std::size_t row);

}  // namespace books
