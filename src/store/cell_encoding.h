#pragma once

#include <QByteArray>

#include "harvest/table/row_view.h"
#include "harvest/table/table_rows.h"

namespace store {

// One row's cells as one value: the cell count, then each cell as its byte length and its
// bytes ("2:3:a,b0:"), so any text, empty cells and rows of any width come back exactly.
QByteArray encode_cells(harvest::RowView row);
// Adds the row in that form to the end of out. Rows so added one after another are a block,
// which decode_rows reads back; one row alone is a block too.
void append_cells(QByteArray& out, harvest::RowView row);

// Appends the row that encode_cells gave; throws StoreError when the value is damaged.
void decode_cells(const QByteArray& value, harvest::TableRows& into);
// Appends every row of a block of one or more rows; throws StoreError when it is damaged,
// with the damaged row left out.
void decode_rows(const QByteArray& block, harvest::TableRows& into);

}  // namespace store
