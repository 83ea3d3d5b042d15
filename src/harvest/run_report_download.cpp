#include <spdlog/spdlog.h>

#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "app/ewaybill_gui.h"
#include "harvest/chunk_failures.h"
#include "harvest/column_change.h"
#include "harvest/date_chunks.h"
#include "harvest/families.h"
#include "harvest/harvest_progress.h"
#include "harvest/session_ended.h"
#include "platform/ascii_case.h"

void EWaybillGUI::run_report_download() {
    updateStatus("Preparing report extraction...");
    // A harvest that waited for a new login goes on where it was.
    if (!relogin_pending_.exchange(false) && !start_new_harvest()) {
        return;
    }
    harvest_pending_chunks();
}

bool EWaybillGUI::start_new_harvest() {
    std::vector<harvest::DateChunk> chunks;
    try {
        chunks = harvest::get_date_chunks(from_date_str, to_date_str);
    } catch (const std::exception&) {
        updateStatusAndRaise("Error parsing date range!");
        return false;
    }
    harvest::ChunkAnswers fresh(
        harvest::choose_families(module_name, username, from_date_str, to_date_str),
        std::move(chunks));
    take_chunks_from_record(fresh);
    std::lock_guard lock(harvest_mutex_);
    harvest_store_ = std::move(fresh);
    pass_chunks_ = harvest_store_.pending_count();
    session_ends_ = 0;
    workbook_failed_ = false;
    return true;
}

// The harvest's boundary: whatever stops it is answered here, the same way whichever step
// started it.
void EWaybillGUI::harvest_pending_chunks() {
    harvest_step_text_ = "Preparing report extraction...";
    harvest_phase_ = HarvestPhase::fetching;
    try {
        for (std::size_t f = 0; f < harvest_store_.families().size(); ++f) {
            if (!fetch_family_chunks(f)) {
                return;
            }
        }
        finish_harvest();
    } catch (const harvest::SessionEnded&) {
        wait_for_new_login();
    } catch (const std::exception& error) {
        end_failed_harvest(error.what());
    }
}

// The rows stay where they are; the person logs in again and the harvest goes on at the chunk
// it was on.
void EWaybillGUI::wait_for_new_login() {
    if (harvest_stopped()) {
        return;
    }
    if (++session_ends_ >= harvest::session_ends_per_harvest) {
        end_failed_harvest("the portal ended the session " + std::to_string(session_ends_) +
                           " times");
        return;
    }
    spdlog::warn("The portal ended the session during the harvest. Waiting for a new login.");
    relogin_pending_ = true;
    updateStatusAndRaise(harvest_step_text_);
    try {
        reload_login_page();
    } catch (const std::exception& error) {
        spdlog::error("Could not open the login page: {}", error.what());
        relogin_pending_ = false;
        end_failed_harvest("the login page could not be opened");
    }
}

void EWaybillGUI::end_failed_harvest(const std::string& reason) {
    relogin_pending_ = false;
    if (harvest_stopped()) {
        return;
    }
    spdlog::error("The harvest stopped: {}", reason);
    // The rows fetched so far go to the partial files now.
    keep_unfinished_rows();
    harvest_phase_ = HarvestPhase::none;
    skip_or_stop(harvest::harvest_stopped_status, "its harvest could not go on");
}

bool EWaybillGUI::fetch_family_chunks(std::size_t family) {
    std::string direction;
    std::vector<std::size_t> pending;
    bool has_chunks = false;
    {
        std::lock_guard lock(harvest_mutex_);
        direction = harvest_store_.families()[family];
        pending = harvest_store_.pending(family);
        has_chunks = !harvest_store_.chunks().empty();
    }
    // Once shutdown has begun the browser is gone; the process is ending.
    if (harvest_stopped()) {
        return false;
    }
    // A retry or a harvest that goes on after a new login opens only the pages it needs.
    if (pending.empty() && has_chunks) {
        return true;
    }
    navigate_to_page(direction);
    for (const std::size_t chunk : pending) {
        if (harvest_stopped() || !fetch_one_chunk({family, chunk})) {
            return false;
        }
    }
    return true;
}

bool EWaybillGUI::fetch_one_chunk(harvest::ChunkPlace place) {
    std::string direction;
    harvest::DateChunk chunk;
    std::size_t chunk_count = 0;
    {
        std::lock_guard lock(harvest_mutex_);
        direction = harvest_store_.families()[place.family];
        chunk = harvest_store_.chunks()[place.chunk];
        chunk_count = harvest_store_.chunks().size();
    }
    harvest_step_text_ =
        fmt::format("Processing {} ({}/{}): {} to {}...", platform::ascii_upper(direction),
                    place.chunk + 1, chunk_count, chunk.start, chunk.end);
    updateStatus(harvest_step_text_);
    harvest::TableResult result;
    try {
        result = extract_table_data(chunk.start, chunk.end);
    } catch (const std::exception& error) {
        spdlog::error("{} extraction error: {}", direction, error.what());
        result = harvest::TableResult::failed();
    }
    // What a lost browser answered is no answer, and once the window has closed its partial
    // files are written: the chunk stays unfetched.
    if (harvest_stopped()) {
        return false;
    }
    if (result.is_no_record()) {
        // A quiet chunk says nothing about the next one: go on with it on this page.
        spdlog::info("No records found for {} in chunk {} to {}.", direction, chunk.start,
                     chunk.end);
    }
    // Recorded before the files are written: a run that ends now need not fetch it again.
    record_fetched_chunk(direction, chunk, result);
    std::size_t pending = 0;
    {
        std::lock_guard lock(harvest_mutex_);
        harvest_store_.answer(place, std::move(result));
        if (const auto change = harvest::column_change_record(harvest_store_, place)) {
            spdlog::warn("{}", *change);
        }
        pending = harvest_store_.pending_count();
    }
    harvest::HarvestProgress progress(1, pass_chunks_);
    for (std::size_t done = pending; done < pass_chunks_; ++done) {
        progress.advance();
    }
    updateProgressBar(progress.bar_value());
    return true;
}
