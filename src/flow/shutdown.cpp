#include <spdlog/spdlog.h>

#include "flow/ewaybill_gui.h"
#include "harvest/output/temporary_files.h"
#include "webdriver/service.h"

void EWaybillGUI::close_window(int exit_status) {
    // The first request wins; later ones, from any thread, never run.
    if (is_quit.exchange(true)) {
        return;
    }
    // Before the browser goes: what an unfinished harvest fetched is kept on disk.
    keep_unfinished_rows();
    write_summary_of_ended_run();
    browser_.quit_session();
    // Only the drivers this process started; other programs' drivers are left alone.
    try {
        webdriver::Service::stop_all_started();
    } catch (...) {
    }
    window_.destroy();
    // Last before the end, so nothing a worker is still writing outlives the process: its
    // temporary file goes, and the worker cannot rename a half file into place.
    for (const auto& unfinished : harvest::remove_temporary_files_being_written()) {
        spdlog::info("Removed the unfinished file {}", unfinished.string());
    }
    end_process(exit_status);
}
