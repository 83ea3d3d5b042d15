#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "books/register_reader.h"
#include "reconcile/eway_bill.h"
#include "reconcile/reconciliation.h"
#include "reconcile/reconciliation_files.h"

namespace reconcile {

// A register and how to read and match it.
struct BooksOptions {
    std::filesystem::path register_file;
    books::RegisterOptions register_options;
    Settings settings;
};

// OUT.csv beside OUT.xlsx: the reconciliation's rows for people who filter in their own tools.
std::filesystem::path reconciliation_csv_path(const std::filesystem::path& workbook);

// Reads the register, reconciles `bills` with it, and writes the workbook, then the CSV file
// beside it. Nothing is written when the register cannot be read (books::RegisterError) or a
// file fails (std::runtime_error). Answers how many documents need a look.
std::size_t write_books_reconciliation(std::vector<EwayBill> bills, const BooksOptions& options,
                                       SummarySettings summary,
                                       const std::filesystem::path& workbook);

}  // namespace reconcile
