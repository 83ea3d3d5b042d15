#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "reconcile/reconciliation.h"

namespace reconcile {

// What the Summary sheet reports as the settings used, beside the tolerance and the window of
// the reconciliation itself.
struct SummarySettings {
    std::string family;  // outward, inward or others
    std::chrono::year_month_day from;
    std::chrono::year_month_day to;
    std::filesystem::path register_file;
};

// The workbook: "Summary" (count and value per bucket, for all months and per month, then the
// settings), then one sheet per bucket in bucket order with both sides beside each other.
// Written under a temporary name and renamed over `path` once complete, so a failure leaves no
// half workbook and an older one whole. Throws std::runtime_error with the reason.
void write_reconciliation_workbook(const std::filesystem::path& path,
                                   const Reconciliation& reconciliation,
                                   const SummarySettings& settings);

// Every row in the reconciliation's order, with its bucket first, as the other CSV files are
// written. Throws std::runtime_error with the reason.
void write_reconciliation_csv(const std::filesystem::path& path,
                              const Reconciliation& reconciliation);

}  // namespace reconcile
