#include "store_cli/signal_clean_up.h"

#include <thread>

#include "harvest/output/temporary_files.h"
#include "platform/termination_signals.h"

namespace store_cli {

int run_cleaning_up_on_signal(const std::function<int()>& command) {
    platform::TerminationSignals termination;
    std::thread watcher([&termination] {
        const int signal = termination.wait();
        if (signal == 0) {
            return;  // the command is done
        }
        // A writer part-way through finds its file gone, so no half file is left.
        harvest::remove_temporary_files_being_written();
        platform::end_by_signal(signal);
    });
    int status = 1;
    try {
        status = command();
    } catch (...) {
        termination.wake();
        watcher.join();
        throw;
    }
    termination.wake();
    watcher.join();
    return status;
}

}  // namespace store_cli
