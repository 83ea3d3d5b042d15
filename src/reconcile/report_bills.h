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

// What the bills are read for, and so which columns a report must have.
enum class ReportUse {
    reconciliation,  // every column of kBillColumnKeys before status
    review,          // the e-way bill number and when it was generated; the rest when there
};

// Reads the e-way bills of a family's report, one part (a date chunk's table) at a time. The
// columns are found in each part's own header, since an advisory can add columns mid-range.
class ReportBills {
  public:
    // `family` (outward, inward or others) chooses which party's GSTIN is the counterparty's.
    ReportBills(std::string family, books::ColumnMap map,
                ReportUse use = ReportUse::reconciliation);

    // `place` names the part in messages ("outward report of 01/04/2024 to 05/04/2024"). For a
    // reconciliation, rows without a document number and date are skipped, as totals, and the
    // rest need every required cell; for a review, rows without an e-way bill number are
    // skipped, and the rest need the time it was generated.
    void add(const std::string& place, harvest::RowView header, const harvest::TableRows& rows);

    std::vector<EwayBill> take() { return std::move(bills_); }

  private:
    std::string family_;
    books::ColumnMap map_;
    ReportUse use_;
    std::vector<EwayBill> bills_;
    std::size_t row_ = 0;  // data rows seen in all parts, for source_row
};

}  // namespace reconcile
