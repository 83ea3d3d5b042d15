/*
 * Adds up books and bills per GSTIN and month and sorts the sums by size of difference. The walk
 * is over the result's rows, not its lists of books and bills, so documents without a row reach no
 * total; entry finds or creates the map element each document adds to.
 */
#include "reconcile/party_totals.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <tuple>
#include <utility>

#include "reconcile/document_number.h"
#include "reconcile/summary_totals.h"

namespace reconcile {

namespace {

using Key = std::pair<std::string, int>;

PartyMonth& entry(std::map<Key, PartyMonth>& table, const Document& document) {
    Key key{gstin_key(document.gstin), month_key(document.date)};
    const auto found = table.find(key);
    if (found != table.end()) {
        return found->second;
    }
    PartyMonth fresh;
    // Copied from the key before the key is moved into the map.
    fresh.gstin = key.first;
    fresh.month = key.second;
    return table.emplace(std::move(key), std::move(fresh)).first->second;
}

bool larger_difference(const PartyMonth& a, const PartyMonth& b) {
    // Size counts, not sign: -500 comes before 300.
    const auto total_a = std::abs(a.total_difference());
    const auto total_b = std::abs(b.total_difference());
    if (total_a != total_b) {
        return total_a > total_b;
    }
    const auto taxable_a = std::abs(a.taxable_difference());
    const auto taxable_b = std::abs(b.taxable_difference());
    if (taxable_a != taxable_b) {
        return taxable_a > taxable_b;
    }
    // GSTIN and month together are unique in the table, so no two entries tie and the order is
    // fully determined.
    return std::tie(a.gstin, a.month) < std::tie(b.gstin, b.month);
}

}  // namespace

std::vector<PartyMonth> party_totals(const Reconciliation& r) {
    std::map<Key, PartyMonth> table;
    for (const ReconciledRow& row : r.rows) {
        if (row.bucket == Bucket::cancelled_or_rejected || row.bucket == Bucket::notes) {
            continue;
        }
        if (row.book) {
            const Document& book = r.books[*row.book];
            PartyMonth& party = entry(table, book);
            ++party.books;
            party.books_taxable_paise += book.taxable_paise;
            party.books_total_paise += book.total_paise;
        }
        for (const std::size_t b : row.bills) {
            const Document& bill = r.bills[b].document;
            // A bill adds to its own GSTIN and month, which may be another entry than its book's:
            // in a row with gstin_differs set, the two sides land on different parties.
            PartyMonth& party = entry(table, bill);
            ++party.bills;
            party.bills_taxable_paise += bill.taxable_paise;
            party.bills_total_paise += bill.total_paise;
        }
    }
    std::vector<PartyMonth> parties;
    parties.reserve(table.size());
    for (auto& [key, party] : table) {
        parties.push_back(std::move(party));
    }
    std::sort(parties.begin(), parties.end(), larger_difference);
    return parties;
}

}  // namespace reconcile
