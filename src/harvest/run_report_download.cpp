#include <spdlog/spdlog.h>

#include <exception>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include "app/ewaybill_gui.h"
#include "harvest/date_chunks.h"
#include "harvest/families.h"
#include "harvest/harvest_progress.h"
#include "platform/ascii_case.h"

// Failures to open a report page or to write a CSV file are left to the caller.
void EWaybillGUI::run_report_download() {
    updateStatus("Preparing report extraction...");
    std::vector<harvest::DateChunk> chunks;
    try {
        chunks = harvest::get_date_chunks(from_date_str, to_date_str);
    } catch (const std::exception&) {
        updateStatusAndRaise("Error parsing date range!");
        return;
    }
    std::vector<std::string> families =
        harvest::choose_families(module_name, username, from_date_str, to_date_str);
    harvest::HarvestProgress progress(families.size(), chunks.size());
    std::vector<std::size_t> every_chunk(chunks.size());
    std::iota(every_chunk.begin(), every_chunk.end(), std::size_t{0});
    const std::size_t family_count = families.size();
    {
        std::lock_guard lock(harvest_mutex_);
        harvest_store_ = harvest::HarvestStore(std::move(families), std::move(chunks));
        harvest_phase_ = HarvestPhase::fetching;
    }
    try {
        for (std::size_t f = 0; f < family_count; ++f) {
            if (!fetch_family_chunks(f, every_chunk, progress)) {
                return;
            }
        }
        finish_harvest();
    } catch (...) {
        // The rows fetched so far go to the partial files now, and the harvest is over.
        keep_unfinished_rows();
        harvest_phase_ = HarvestPhase::none;
        harvest_threw_ = true;
        throw;
    }
}

bool EWaybillGUI::fetch_family_chunks(std::size_t family, const std::vector<std::size_t>& chunks,
                                      harvest::HarvestProgress& progress) {
    // Once shutdown has begun the browser is gone; the process is ending.
    if (harvest_stopped()) {
        return false;
    }
    std::string direction;
    std::vector<harvest::DateChunk> all_chunks;
    {
        std::lock_guard lock(harvest_mutex_);
        direction = harvest_store_.families()[family];
        all_chunks = harvest_store_.chunks();
    }
    navigate_to_page(direction);
    const std::size_t n = all_chunks.size();
    for (const std::size_t i : chunks) {
        if (harvest_stopped()) {
            return false;
        }
        const harvest::DateChunk& chunk = all_chunks[i];
        updateStatus(fmt::format("Processing {} ({}/{}): {} to {}...",
                                 platform::ascii_upper(direction), i + 1, n, chunk.start,
                                 chunk.end));
        harvest::TableResult result;
        try {
            result = extract_table_data(chunk.start, chunk.end);
        } catch (const std::exception& error) {
            spdlog::error("{} extraction error: {}", direction, error.what());
            result = harvest::TableResult::failed();
        }
        // What a lost browser answered is no answer, and once the window has closed its
        // partial files are written: the chunk stays unfetched.
        if (harvest_stopped()) {
            return false;
        }
        if (result.is_no_record()) {
            // A quiet chunk says nothing about the next one: go on with it on this page.
            spdlog::info("No records found for {} in chunk {} to {}.", direction, chunk.start,
                         chunk.end);
        }
        {
            std::lock_guard lock(harvest_mutex_);
            harvest_store_.answer({family, i}, std::move(result));
        }
        progress.advance();
        updateProgressBar(progress.bar_value());
    }
    return true;
}
