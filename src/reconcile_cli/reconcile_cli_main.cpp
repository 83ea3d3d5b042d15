// ewaybill-reconcile: matches the recorded e-way bills with the books. See reconcile_command.h.
#include <QCoreApplication>
#include <iostream>
#include <string>
#include <vector>

#include "reconcile_cli/reconcile_command.h"
#include "store/record_store.h"
#include "store_cli/signal_clean_up.h"
#include "store_cli/store_command.h"

int main(int argc, char** argv) {
    // Qt finds its SQL driver plugins through the application.
    const QCoreApplication application(argc, argv);
    if (!store::RecordStore::load_driver()) {
        std::cerr << "ewaybill-reconcile: Qt's SQLite driver is missing (libqt6sql6-sqlite)\n";
        return store_cli::kExitFailed;
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Ctrl+C leaves no temporary file behind.
    return store_cli::run_cleaning_up_on_signal(
        [&args] { return reconcile_cli::run_reconcile_command(args, std::cout, std::cerr); });
}
