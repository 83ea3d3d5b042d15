#include <mutex>
#include <string>

#include "app/ewaybill_gui.h"

// The failed chunks, family by family, on the report pages of the session the harvest used;
// a chunk fetched now takes its own place among the others in the files.
void EWaybillGUI::retry_failed_chunks() {
    safe_after([this] { clear_retry_ui(); });
    std::size_t count = 0;
    {
        std::lock_guard lock(harvest_mutex_);
        count = harvest_store_.reset_failed();
        pass_chunks_ = count;
    }
    updateStatus("Retrying " + std::to_string(count) + " failed date chunk(s)...");
    updateProgressBar(60);
    harvest_pending_chunks();
}
