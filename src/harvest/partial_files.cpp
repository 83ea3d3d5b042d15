#include <spdlog/spdlog.h>

#include <exception>
#include <mutex>
#include <string>

#include "app/ewaybill_gui.h"
#include "harvest/family_files.h"

namespace {

std::string chunk_list(const std::vector<harvest::DateChunk>& chunks) {
    if (chunks.empty()) {
        return "none";
    }
    std::string text;
    for (const auto& chunk : chunks) {
        text += (text.empty() ? "" : "; ") + chunk.start + " to " + chunk.end;
    }
    return text;
}

}  // namespace

void EWaybillGUI::keep_unfinished_rows() {
    if (harvest_phase_ != HarvestPhase::fetching && harvest_phase_ != HarvestPhase::saving) {
        return;
    }
    // The worker stops taking chunks once the quit flag is set; the lock waits out a chunk
    // being stored or the CSV files being written, which then stand complete.
    std::lock_guard lock(harvest_mutex_);
    if (harvest_phase_ != HarvestPhase::fetching) {
        return;
    }
    for (std::size_t f = 0; f < harvest_store_.families().size(); ++f) {
        if (!harvest_store_.has_rows(f)) {
            continue;
        }
        const auto path = data_dir() / harvest::partial_file_name(harvest_store_.families()[f]);
        try {
            harvest::write_family_csv(harvest_store_, f, path);
            spdlog::error(
                "The harvest ended early: {} holds the rows fetched so far; it lacks "
                "the date chunks: {}",
                path.string(), chunk_list(harvest_store_.lacking(f)));
        } catch (const std::exception& error) {
            spdlog::error("Could not write the partial file {}: {}", path.string(), error.what());
        }
    }
    harvest_phase_ = HarvestPhase::none;
}
