#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "reconcile/document.h"
#include "reconcile/eway_bill.h"
#include "reconcile/tolerance.h"

namespace reconcile {

// Where a document ends up; the workbook's sheets follow this order.
enum class Bucket {
    matched,
    value_differs,
    date_differs,
    gstin_differs,
    ewaybills_only,
    books_only,
    cancelled_or_rejected,
};
inline constexpr std::size_t kBucketCount = 7;

// "Matched", "Value differs", ...: the sheet names.
std::string_view bucket_name(Bucket bucket);

// Marks on a row, beside its bucket.
enum Flag : unsigned {
    // One book document matched with the sum of several e-way bills.
    kSplitConsignment = 1u << 0,
    // An e-way bill generated, or carrying a document date, before the invoice's date.
    kBillBeforeInvoice = 1u << 1,
    // The document number is on other active e-way bills than the ones of this row.
    kNumberOnSeveralBills = 1u << 2,
};

struct Settings {
    Tolerance tolerance;
    int window_days = 3;  // the number-alone match takes dates this many days apart at most
};

// One line of the result: a book document, its e-way bills, or both.
struct ReconciledRow {
    Bucket bucket = Bucket::matched;
    std::optional<std::size_t> book;  // into Reconciliation::books
    std::vector<std::size_t> bills;   // into Reconciliation::bills, in bills order
    unsigned flags = 0;
    // The e-way bills' sums.
    std::int64_t bills_taxable_paise = 0;
    std::int64_t bills_total_paise = 0;
    // Book date to the document date of the first e-way bill whose date differs, in days.
    int days_apart = 0;
    bool date_differs = false;  // any of the bills
    bool gstin_differs = false;
    bool taxable_differs = false;
    bool total_differs = false;
};

struct Reconciliation {
    std::vector<Document> books;
    std::vector<EwayBill> bills;
    // Books order first (matched or not), then the unmatched e-way bills in bills order, then
    // the cancelled or rejected ones in bills order.
    std::vector<ReconciledRow> rows;
    Settings settings;
};

// Matches e-way bills with the books. Cancelled or rejected bills are set apart. Every book
// document is first matched on its normalised number and GSTIN, taking every e-way bill that
// shares both; the books left over are then matched on the number alone with e-way bills of one
// other GSTIN (the first such bill's) whose document dates lie within the window. A row goes
// to the first bucket that holds of: value differs (taxable or total beyond the tolerance),
// GSTIN differs, date differs; otherwise it is matched.
// The rows someone should look at: every bucket but Matched and Cancelled or rejected, and
// matched rows with a flag other than a split consignment.
std::size_t documents_needing_a_look(const Reconciliation& reconciliation);

Reconciliation reconcile(std::vector<Document> books, std::vector<EwayBill> bills,
                         const Settings& settings);

}  // namespace reconcile
