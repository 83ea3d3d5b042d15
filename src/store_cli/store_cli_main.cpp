// ewaybill-store: reads the record of what the harvest fetched. See store_command.h.
#include <QCoreApplication>
#include <iostream>
#include <string>
#include <vector>

#include "store/record_store.h"
#include "store_cli/signal_clean_up.h"
#include "store_cli/store_command.h"

int main(int argc, char** argv) {
    // Qt finds its SQL driver plugins through the application.
    const QCoreApplication application(argc, argv);
    if (!store::RecordStore::load_driver()) {
        std::cerr << "ewaybill-store: Qt's SQLite driver is missing (libqt6sql6-sqlite)\n";
        return store_cli::kExitFailed;
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Ctrl+C leaves no temporary file behind.
    return store_cli::run_cleaning_up_on_signal(
        [&args] { return store_cli::run_store_command(args, std::cout, std::cerr); });
}
