#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "harvest/output/csv_writer.h"
#include "reconcile/reconciliation.h"

namespace reconcile {

// What the Summary sheet reports as the settings used, beside the tolerance and the windows
// of the reconciliation itself.
struct SummarySettings {
    std::string family;  // outward, inward or others
    std::chrono::year_month_day from;
    std::chrono::year_month_day to;
    std::vector<std::filesystem::path> register_files;
};

// The workbook: "Summary" (count and value per bucket, for all months and per month, the
// flags, what was left out, statuses not known, then the settings), one sheet per bucket in
// bucket order with both sides beside each other, and "By party" (party_totals.h). Written
// under a temporary name and renamed over `path` once complete, so a failure leaves no half
// workbook and an older one whole. Throws std::runtime_error with the reason.
void write_reconciliation_workbook(const std::filesystem::path& path,
                                   const Reconciliation& reconciliation,
                                   const SummarySettings& settings);

// Every row in the reconciliation's order, with its bucket first, as the other CSV files are
// written; the file is replaced whole. Throws std::runtime_error with the reason.
void write_reconciliation_csv(const std::filesystem::path& path,
                              const Reconciliation& reconciliation);
void write_reconciliation_rows(harvest::CsvWriter& writer, const Reconciliation& reconciliation);

// Both files, each complete under a temporary name before either is renamed into place.
void write_reconciliation_files(const std::filesystem::path& workbook,
                                const std::filesystem::path& csv,
                                const Reconciliation& reconciliation,
                                const SummarySettings& settings);

}  // namespace reconcile
