#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "books/document.h"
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
    notes,  // credit and debit notes of a return: listed apart, never matched
};
inline constexpr std::size_t kBucketCount = 8;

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
    // The document number is in more than one of the books files (the months of a quarter).
    kNumberInSeveralFiles = 1u << 3,
};

struct DateRange {
    std::chrono::year_month_day from;
    std::chrono::year_month_day to;
};

struct Settings {
    Tolerance tolerance;
    // No pass takes an e-way bill dated further than this from the document.
    int date_window_days = 10;
    // A match on the number alone, with another GSTIN, is nearer still.
    int number_alone_days = 3;
    // The run's range: books dated outside it, widened by the margin on each side, are left
    // out, and so are e-way bills outside it that match nothing. None: all are reconciled.
    std::optional<DateRange> range;
    int margin_days = 3;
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

// Documents of each side dated outside the range, and so neither bucketed nor counted.
struct LeftOut {
    std::size_t books_before = 0;
    std::size_t books_after = 0;
    std::size_t bills_before = 0;
    std::size_t bills_after = 0;
};

struct Reconciliation {
    std::vector<Document> books;
    std::vector<EwayBill> bills;
    // Books order first (matched or not), then the unmatched e-way bills in bills order, then
    // the cancelled or rejected ones in bills order, then the notes in books order.
    std::vector<ReconciledRow> rows;
    Settings settings;
    LeftOut left_out;
    // Statuses the program does not know, as written, with how many bills carry each.
    std::map<std::string, std::size_t> unknown_statuses;
};

// Matches e-way bills with the books. Cancelled or rejected bills are set apart, notes listed
// apart, and documents outside the range left out (see Settings). Each active e-way bill goes
// to the book document of its normalised number and GSTIN nearest to it in date within the
// date window; then each book left without one takes the bills of its number alone, of one
// other GSTIN (its nearest bill's), within number_alone_days. A row goes to the first bucket
// that holds of: value differs (taxable or total beyond the tolerance), GSTIN differs, date
// differs; otherwise it is matched.
Reconciliation reconcile(std::vector<Document> books, std::vector<EwayBill> bills,
                         const Settings& settings);

// The rows someone should look at: every bucket but Matched, Cancelled or rejected and the
// notes, and matched rows with a flag other than a split consignment.
std::size_t documents_needing_a_look(const Reconciliation& reconciliation);

}  // namespace reconcile
