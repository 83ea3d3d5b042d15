#include "reconcile/books_reconciliation.h"

#include "books/register_reader.h"
#include "reconcile/files_apart.h"

namespace reconcile {

std::filesystem::path reconciliation_csv_path(const std::filesystem::path& workbook) {
    return std::filesystem::path(workbook).replace_extension(".csv");
}

Reconciliation reconcile_with_books(std::vector<EwayBill> bills, const BooksOptions& options) {
    return reconcile(books::read_registers(options.register_files, options.register_options),
                     std::move(bills), options.settings);
}

Reconciliation write_books_reconciliation(std::vector<EwayBill> bills, const BooksOptions& options,
                                          SummarySettings summary,
                                          const std::filesystem::path& workbook) {
    const auto csv = reconciliation_csv_path(workbook);
    std::vector<RoleFile> inputs;
    for (const auto& file : options.register_files) {
        inputs.push_back({file, "a books file"});
    }
    check_files_apart({{workbook, "the reconciliation workbook"}, {csv, "its CSV file"}}, inputs);
    Reconciliation reconciliation = reconcile_with_books(std::move(bills), options);
    summary.register_files = options.register_files;
    write_reconciliation_files(workbook, csv, reconciliation, summary);
    return reconciliation;
}

}  // namespace reconcile
