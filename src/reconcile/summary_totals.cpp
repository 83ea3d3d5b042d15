/*
 * Adds up the rows of a reconciliation in one pass, each row going once into the overall totals
 * and once into those of its month, both split by bucket. The sums stay in whole paise, so nothing
 * is rounded here.
 */
#include "reconcile/summary_totals.h"

namespace reconcile {

namespace {

void add(BucketTotals& totals, const Reconciliation& r, const ReconciledRow& row) {
    ++totals.documents;
    if (row.book) {
        totals.books_taxable_paise += r.books[*row.book].taxable_paise;
        totals.books_total_paise += r.books[*row.book].total_paise;
    }
    totals.bills_taxable_paise += row.bills_taxable_paise;
    totals.bills_total_paise += row.bills_total_paise;
}

}  // namespace

int month_key(std::chrono::year_month_day date) {
    if (!date.ok()) {
        return -1;
    }
    // April 2025 gives 2025 * 12 + 4 - 1 = 24303; December and the next January are one apart.
    return static_cast<int>(date.year()) * 12 +
           static_cast<int>(static_cast<unsigned>(date.month())) - 1;
}

SummaryTotals summary_totals(const Reconciliation& r) {
    SummaryTotals totals;
    for (const auto& row : r.rows) {
        const auto bucket = static_cast<std::size_t>(row.bucket);
        // A row without a book must hold at least one e-way bill, as front() needs a non-empty
        // list. The first bill alone decides the month.
        const auto date =
            row.book ? r.books[*row.book].date : r.bills[row.bills.front()].document.date;
        add(totals.all[bucket], r, row);
        // operator[] creates a month not seen before with all its counts and sums at zero.
        add(totals.months[month_key(date)][bucket], r, row);
        totals.split_consignments += (row.flags & kSplitConsignment) ? 1 : 0;
        totals.bills_before_invoice += (row.flags & kBillBeforeInvoice) ? 1 : 0;
        totals.numbers_on_several_bills += (row.flags & kNumberOnSeveralBills) ? 1 : 0;
        totals.numbers_in_several_files += (row.flags & kNumberInSeveralFiles) ? 1 : 0;
    }
    return totals;
}

}  // namespace reconcile
