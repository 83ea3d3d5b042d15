#pragma once

#include <filesystem>
#include <vector>

#include "books/register_options.h"
#include "reconcile/eway_bill.h"
#include "reconcile/reconciliation.h"
#include "reconcile/reconciliation_files.h"

namespace reconcile {

// The books files of a family and how to read and match them.
struct BooksOptions {
    std::vector<std::filesystem::path> register_files;  // registers or returns, one or several
    books::RegisterOptions register_options;
    Settings settings;
};

// OUT.csv beside OUT.xlsx: the reconciliation's rows for people who filter in their own tools.
std::filesystem::path reconciliation_csv_path(const std::filesystem::path& workbook);

// Reads the books files and reconciles `bills` with them; throws books::RegisterError.
Reconciliation reconcile_with_books(std::vector<EwayBill> bills, const BooksOptions& options);

// Refuses (SameFileError) a workbook or CSV file that is one of the books files; reads them,
// reconciles `bills` with them, and writes the workbook and the CSV file beside it, both
// renamed into place only once both are complete. Nothing is written when the books cannot
// be read (books::RegisterError) or a file fails (std::runtime_error).
Reconciliation write_books_reconciliation(std::vector<EwayBill> bills, const BooksOptions& options,
                                          SummarySettings summary,
                                          const std::filesystem::path& workbook);

}  // namespace reconcile
