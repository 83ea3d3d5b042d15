#pragma once

#include "harvest/table/row_view.h"
#include "harvest/table/table_result.h"
#include "harvest/table/table_rows.h"

namespace harvest {

// Rows of one family gathered over its date chunks; the headers come from the first chunk
// that gave data rows. Each chunk's rows are moved in, never copied.
class FamilyMerge {
  public:
    void add(TableResult result);

    RowView header() const { return header_.empty() ? RowView{} : header_.front(); }
    const TableRows& rows() const { return rows_; }
    bool has_rows() const { return !rows_.empty(); }

  private:
    TableRows header_;
    TableRows rows_;
};

}  // namespace harvest
