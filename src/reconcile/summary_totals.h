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
};

SummaryTotals summary_totals(const Reconciliation& reconciliation);

}  // namespace reconcile
