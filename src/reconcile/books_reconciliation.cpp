#include "reconcile/books_reconciliation.h"

namespace reconcile {

std::filesystem::path reconciliation_csv_path(const std::filesystem::path& workbook) {
    return std::filesystem::path(workbook).replace_extension(".csv");
}

std::size_t write_books_reconciliation(std::vector<EwayBill> bills, const BooksOptions& options,
                                       SummarySettings summary,
                                       const std::filesystem::path& workbook) {
    std::vector<Document> documents =
        books::read_register(options.register_file, options.register_options);
    const Reconciliation reconciliation =
        reconcile(std::move(documents), std::move(bills), options.settings);
    summary.register_file = options.register_file;
    write_reconciliation_workbook(workbook, reconciliation, summary);
    write_reconciliation_csv(reconciliation_csv_path(workbook), reconciliation);
    return documents_needing_a_look(reconciliation);
}

}  // namespace reconcile
