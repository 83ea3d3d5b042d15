#pragma once

#include "harvest/table/row_view.h"
#include "harvest/table/table_rows.h"

namespace harvest {

// What one date chunk's export gave: a table, empty, the portal's no-record
// answer, or a failure after every attempt (kept apart so it is never taken for "no rows").
struct TableResult {
    enum class Kind { table, empty, no_record, failed };
    Kind kind = Kind::empty;
    TableRows header;  // the header row alone, when kind is table
    TableRows rows;    // the data rows

    static TableResult no_record() { return {Kind::no_record, {}, {}}; }
    static TableResult failed() { return {Kind::failed, {}, {}}; }
    bool is_no_record() const { return kind == Kind::no_record; }
    bool is_failed() const { return kind == Kind::failed; }
    RowView header_row() const { return header.empty() ? RowView{} : header.front(); }
};

}  // namespace harvest
