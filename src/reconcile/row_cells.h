#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "reconcile/reconciliation.h"

namespace reconcile {

inline constexpr std::size_t kRowColumns = 14;

// Both sides beside each other, then what differs (e-way bills less books) and the flags: the
// columns of each bucket's sheet and, after the bucket, of the CSV file.
inline constexpr std::array<std::string_view, kRowColumns> kRowHeader = {
    "Document No.",
    "Document Date",
    "GSTIN",
    "Taxable Value",
    "Total Value",
    "E-Way Bill No.",
    "EWB Document No.",
    "EWB Document Date",
    "EWB GSTIN",
    "EWB Taxable Value",
    "EWB Total Value",
    "EWB Status",
    "Differences",
    "Flags",
};

using RowCells = std::array<std::string, kRowColumns>;

// Fills `cells` for one row: amounts as rupee texts ("1234.50"), dates as DD/MM/YYYY, so the
// sheet types them; a side the row does not have stays empty. Several e-way bills show their
// numbers joined by blanks and their sums.
void fill_row_cells(const Reconciliation& reconciliation, const ReconciledRow& row,
                    RowCells& cells);

// "1234.50", "-0.05": exact, no grouping.
std::string rupee_text(std::int64_t paise);

}  // namespace reconcile
