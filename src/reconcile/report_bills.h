#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "books/column_names.h"
#include "harvest/table/row_view.h"
#include "harvest/table/table_rows.h"
#include "reconcile/eway_bill.h"

namespace reconcile {

// The keys of "--ewb-map": the report's columns that a reconciliation reads. status and
// generated may be missing from a report; the others may not.
inline constexpr std::array<std::string_view, 8> kBillColumnKeys = {
    "ewb", "doc", "date", "gstin", "taxable", "total", "status", "generated"};

// A report that cannot be read as e-way bills: what() names the part of the report, the row
// and column when there is one, and what was expected.
class ReportBillsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads the e-way bills of a family's report, one part (a date chunk's table) at a time. The
// columns are found in each part's own header, since an advisory can add columns mid-range.
class ReportBills {
  public:
    // `family` (outward, inward or others) chooses which party's GSTIN is the counterparty's.
    ReportBills(std::string family, books::ColumnMap map);

    // `place` names the part in messages ("outward report of 01/04/2024 to 05/04/2024"). Rows
    // without a
    // document number and date are skipped, as totals; the rest need every required cell.
    void add(const std::string& place, harvest::RowView header, const harvest::TableRows& rows);

    std::vector<EwayBill> take() { return std::move(bills_); }

  private:
    std::string family_;
    books::ColumnMap map_;
    std::vector<EwayBill> bills_;
    std::size_t row_ = 0;  // data rows seen in all parts, for source_row
};

}  // namespace reconcile
