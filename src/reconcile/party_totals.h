#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "reconcile/reconciliation.h"

namespace reconcile {

// One counterparty's documents of one month, on each side: the table a reply to a scrutiny
// notice is built from.
struct PartyMonth {
    std::string gstin;  // in capitals; empty for none ("URP")
    int month = -1;     // as summary_totals.h's month_key
    std::size_t bills = 0;
    std::int64_t bills_taxable_paise = 0;
    std::int64_t bills_total_paise = 0;
    std::size_t books = 0;
    std::int64_t books_taxable_paise = 0;
    std::int64_t books_total_paise = 0;

    // E-way bills less books.
    std::int64_t taxable_difference() const { return bills_taxable_paise - books_taxable_paise; }
    std::int64_t total_difference() const { return bills_total_paise - books_total_paise; }
};

// Each side's documents by their own GSTIN and month, the largest difference of total value
// first (then of taxable value, then by GSTIN and month). Cancelled or rejected bills, notes
// and documents left out count on neither side.
std::vector<PartyMonth> party_totals(const Reconciliation& reconciliation);

}  // namespace reconcile
