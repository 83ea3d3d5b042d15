/*
 * Converts between stored rows and plain vectors of strings, so that tests can compare whole
 * tables with == and build them from literals.
 */
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "harvest/table/row_view.h"
#include "harvest/table/table_rows.h"

namespace harvest {

// Owned copies of stored rows, for comparing with expected cells.
using Cells = std::vector<std::string>;
using Table = std::vector<Cells>;

inline Cells cells_of(RowView row) {
    return Cells(row.begin(), row.end());
}

inline Table cells_of(const TableRows& rows) {
    Table table;
    for (const RowView row : rows) {
        table.push_back(cells_of(row));
    }
    return table;
}

inline TableRows rows_of(const Table& table) {
    TableRows rows;
    for (const Cells& cells : table) {
        for (const std::string& cell : cells) {
            rows.start_cell();
            rows.append_to_cell(cell);
            // From 0 for the full size keeps the cell whole, outer spaces included.
            rows.end_cell(0, cell.size());
        }
        rows.end_row();
    }
    return rows;
}

// GoogleTest finds this by argument-dependent lookup; a row of a and b prints as {"a", "b"}.
inline void PrintTo(RowView row, std::ostream* os) {
    *os << "{";
    for (std::size_t i = 0; i < row.size(); ++i) {
        *os << (i ? ", \"" : "\"") << row[i] << "\"";
    }
    *os << "}";
}

}  // namespace harvest
