#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "reconcile/reconciliation.h"

namespace reconcile {

// Count and value of the rows of one bucket.
struct BucketTotals {
    std::size_t documents = 0;
    std::int64_t books_taxable_paise = 0;
    std::int64_t books_total_paise = 0;
    std::int64_t bills_taxable_paise = 0;
    std::int64_t bills_total_paise = 0;
};

using BucketTotalsRow = std::array<BucketTotals, kBucketCount>;

struct SummaryTotals {
    BucketTotalsRow all;
    // By year * 12 + month - 1 of the book date, or of the e-way bill's document date for a
    // row without a book; -1 for a row without a calendar date.
    std::map<int, BucketTotalsRow> months;
    // Rows carrying each flag: split consignments, bills dated before the invoice, numbers on
    // several bills, numbers in several books files.
    std::size_t split_consignments = 0;
    std::size_t bills_before_invoice = 0;
    std::size_t numbers_on_several_bills = 0;
    std::size_t numbers_in_several_files = 0;
};

SummaryTotals summary_totals(const Reconciliation& reconciliation);

// year * 12 + month - 1 of a calendar date; -1 for none.
int month_key(std::chrono::year_month_day date);

}  // namespace reconcile
