#include <spdlog/spdlog.h>

#include <exception>
#include <map>
#include <mutex>
#include <vector>

#include "app/ewaybill_gui.h"
#include "harvest/harvest_progress.h"

// The failed chunks, family by family, on the report pages of the session the harvest used;
// a chunk fetched now takes its own place among the others in the files.
void EWaybillGUI::retry_failed_chunks() {
    safe_after(0, [this] { clear_retry_ui(); });
    std::map<std::size_t, std::vector<std::size_t>> failed;  // family -> chunks, in order
    {
        std::lock_guard lock(harvest_mutex_);
        for (const harvest::ChunkPlace& place : harvest_store_.failed()) {
            failed[place.family].push_back(place.chunk);
        }
        harvest_phase_ = HarvestPhase::fetching;
    }
    std::size_t count = 0;
    for (const auto& [family, chunks] : failed) {
        count += chunks.size();
    }
    updateStatus("Retrying " + std::to_string(count) + " failed date chunk(s)...");
    updateProgressBar(60);
    harvest::HarvestProgress progress(1, count);
    try {
        for (const auto& [family, chunks] : failed) {
            if (!fetch_family_chunks(family, chunks, progress)) {
                return;  // the process is ending
            }
        }
        finish_harvest();
    } catch (const std::exception& error) {
        spdlog::error("Error retrying the failed date chunks: {}", error.what());
        // The files of the first pass stand; the retry is over.
        harvest_phase_ = HarvestPhase::none;
        show_harvest_end(false);
    }
}
