#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "harvest/table/row_view.h"
#include "harvest/table/table_rows.h"

namespace harvest {

// What the portal answered for one chunk. An empty answer, or no record, is no header and no
// rows; an answer with rows has a header.
struct ChunkAnswer {
    RowView header;
    const TableRows& rows;
};

enum class ChangeKind { added, changed, gone };

// "new", "changed" or "gone", as the changes file writes them.
std::string_view change_kind_name(ChangeKind kind);

// One line of what changed. A changed bill gives one per column whose text differs, with the
// column's name and both texts; a new or gone bill gives one line with no column. Without a
// key column, ewb_no is empty and a new or gone row's cells, joined by " | ", are its after or
// its before.
struct ChunkChange {
    std::string ewb_no;
    ChangeKind kind = ChangeKind::added;
    std::string column;
    std::string before;
    std::string after;

    bool operator==(const ChunkChange&) const = default;
};

// Whether a header names the e-way bill number: in lower-case letters and digits only, it holds
// "ewb" or "ewaybill" followed later by "no" ("EWB No.", "E-Way Bill No", "ewb_no").
bool names_bill_number(std::string_view header);

// The changes from the earlier answer to the new one, rows paired by e-way bill number.
// The key column is the first shared column whose header names the bill number; failing that,
// the first whose filled cells, in both answers, are all 12-digit numbers; failing that, rows
// are paired whole. Rows with the same key pair by occurrence.
// Columns are matched by header name, a repeated name by its occurrence. Only the columns of
// both headers are compared: a column added or missing is a change of the report, not of the
// bills, and would otherwise mark every row changed.
// Headers with no name in common make every row new or gone.
// Order: the new answer's rows in order (a changed row's columns in the new header's order),
// then the gone rows in the earlier answer's order.
std::vector<ChunkChange> chunk_changes(ChunkAnswer before, ChunkAnswer after);

}  // namespace harvest
