#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reconcile/reconciliation.h"
#include "reconcile/reconciliation_files.h"
#include "reconcile/typed_workbook.h"

namespace reconcile {

// The reconciliation workbook's sheets, each written after the one before.
void write_summary_sheet(TypedWorkbook& book, const Reconciliation& r,
                         const SummarySettings& settings);
void write_bucket_sheet(TypedWorkbook& book, const Reconciliation& r, Bucket bucket,
                        const std::vector<const ReconciledRow*>& rows);
void write_party_sheet(TypedWorkbook& book, const Reconciliation& r);

// "Apr 2024" for a month key of summary_totals.h; "No date" for none.
std::string month_text(int key);

inline double rupees(std::int64_t paise) {
    return static_cast<double>(paise) / 100.0;
}

}  // namespace reconcile
