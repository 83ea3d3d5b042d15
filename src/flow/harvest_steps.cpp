#include <spdlog/spdlog.h>

#include <exception>
#include <string>
#include <vector>

#include "flow/ewaybill_gui.h"
#include "harvest/date_chunks.h"
#include "harvest/families.h"
#include "harvest/session_ended.h"

void EWaybillGUI::run_report_download() {
    updateStatus("Preparing report extraction...");
    // A harvest that waited for a new login goes on where it was.
    if (!harvest_.resume_after_login() && !start_new_harvest()) {
        return;
    }
    harvest_pending_chunks();
}

// The run's families and date chunks, every chunk still to be fetched that the record does
// not serve.
bool EWaybillGUI::start_new_harvest() {
    const flow::Account& account = accounts_.current();
    std::vector<harvest::DateChunk> chunks;
    try {
        chunks = harvest::get_date_chunks(account.from_date_str, account.to_date_str);
    } catch (const std::exception&) {
        updateStatusAndRaise("Error parsing date range!");
        return false;
    }
    harvest::ChunkAnswers fresh(
        harvest::choose_families(account.module_name, account.username, account.from_date_str,
                                 account.to_date_str),
        std::move(chunks));
    record_.take_chunks_from_record(fresh, account.username);
    harvest_.start(std::move(fresh));
    return true;
}

// The harvest's boundary: whatever stops it is answered here, the same way whichever step
// started it.
void EWaybillGUI::harvest_pending_chunks() {
    harvest_.begin_fetching();
    try {
        for (std::size_t f = 0; f < harvest_.family_count(); ++f) {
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

// The family's chunks still to be fetched, on its report page; false once the harvest must stop.
bool EWaybillGUI::fetch_family_chunks(std::size_t family) {
    const flow::FamilyTask task = harvest_.family_task(family);
    // Once shutdown has begun the browser is gone; the process is ending.
    if (harvest_stopped()) {
        return false;
    }
    if (!task.page_needed) {
        return true;
    }
    navigate_to_page(task.direction);
    for (const std::size_t chunk : task.pending) {
        if (harvest_stopped() || !fetch_one_chunk({family, chunk})) {
            return false;
        }
    }
    return true;
}

bool EWaybillGUI::fetch_one_chunk(harvest::ChunkPlace place) {
    const flow::ChunkTask task = harvest_.begin_chunk(place);
    updateStatus(task.step_text);
    harvest::TableResult result;
    try {
        result = extract_table_data(task.chunk.start, task.chunk.end);
    } catch (const std::exception& error) {
        spdlog::error("{} extraction error: {}", task.direction, error.what());
        result = harvest::TableResult::failed();
    }
    // What a lost browser answered is no answer, and once the window has closed its partial
    // files are written: the chunk stays unfetched.
    if (harvest_stopped()) {
        return false;
    }
    if (result.is_no_record()) {
        // A quiet chunk says nothing about the next one: go on with it on this page.
        spdlog::info("No records found for {} in chunk {} to {}.", task.direction, task.chunk.start,
                     task.chunk.end);
    }
    // Recorded before the files are written: a run that ends now need not fetch it again.
    const bool lock_held = record_.record_fetched_chunk(accounts_.current().username,
                                                        task.direction, task.chunk, result);
    updateProgressBar(harvest_.take_answer(place, std::move(result)));
    if (!lock_held) {
        stop_for_lost_lock();
        return false;
    }
    return true;
}

// The rows stay where they are; the person logs in again and the harvest goes on at the chunk
// it was on.
void EWaybillGUI::wait_for_new_login() {
    if (harvest_stopped()) {
        return;
    }
    if (const auto reason = harvest_.after_session_end()) {
        end_failed_harvest(*reason);
        return;
    }
    updateStatusAndRaise(harvest_.step_text());
    try {
        reload_login_page();
    } catch (const std::exception& error) {
        spdlog::error("Could not open the login page: {}", error.what());
        harvest_.stop_waiting_for_login();
        end_failed_harvest("the login page could not be opened");
    }
}

// Whatever stops a harvest ends it here: the rows fetched so far go to the partial files.
void EWaybillGUI::end_failed_harvest(const std::string& reason) {
    harvest_.stop_waiting_for_login();
    if (harvest_stopped()) {
        return;
    }
    spdlog::error("The harvest stopped: {}", reason);
    keep_unfinished_rows();
    harvest_.set_phase(flow::Harvest::Phase::none);
    skip_or_stop(harvest::harvest_stopped_status, "its harvest could not go on");
}

// A CSV file that cannot be written ends the harvest; a workbook only marks the end.
void EWaybillGUI::finish_harvest() {
    const flow::Account& account = accounts_.current();
    harvest_.write_csv_files(accounts_.data_dir());
    harvest_.write_workbooks(accounts_.data_dir());
    record_.write_changes_files(accounts_.data_dir(), account.username);
    books_.write_reconciliations(harvest_.answers(),
                                 {account, accounts_.several(), accounts_.data_dir()});
    show_harvest_end();
}

void EWaybillGUI::show_harvest_end() {
    const harvest::ChunkFailures failures = harvest_.failures();
    if (!failures.empty()) {
        spdlog::error("{}", failures.record());
    }
    switch (harvest_.after_harvest_end(failures, accounts_.several(), books_.failed())) {
        case flow::Harvest::AfterEnd::second_pass:
            retry_failed_chunks();
            return;
        case flow::Harvest::AfterEnd::account_done:
            updateProgressBar(100);
            finish_account();
            return;
        case flow::Harvest::AfterEnd::retry_button:
            updateProgressBar(100);
            updateStatusAndRaise(failures.final_status());
            safe_after([this] { show_retry_ui(); });
            return;
        case flow::Harvest::AfterEnd::workbook_failed:
            updateProgressBar(100);
            updateStatusAndRaise(harvest::workbook_failed_status);
            return;
        case flow::Harvest::AfterEnd::books_failed:
            updateProgressBar(100);
            updateStatusAndRaise(harvest::books_failed_status);
            return;
        case flow::Harvest::AfterEnd::completed:
            updateProgressBar(100);
            updateStatus(harvest::completed_status);
            safe_after([this] { close_window(); });
            return;
    }
}

void EWaybillGUI::navigate_to_page(const std::string& direction) {
    pages_.menu.open_report_page(direction);
}

harvest::TableResult EWaybillGUI::extract_table_data(const std::string& start_dt,
                                                     const std::string& end_dt) {
    try {
        return pages_.chunks.fetch(start_dt, end_dt, accounts_.data_dir());
    } catch (const flow::BrowserLost&) {
        browser_is_lost();
        return harvest::TableResult::no_record();
    }
}

// The failed chunks, family by family, on the report pages of the session the harvest used;
// a chunk fetched now takes its own place among the others in the files. Runs on the press's
// thread, or at once for the second pass of several accounts.
void EWaybillGUI::retry_failed_chunks() {
    safe_after([this] { clear_retry_ui(); });
    const std::size_t count = harvest_.reset_failed();
    updateStatus("Retrying " + std::to_string(count) + " failed date chunk(s)...");
    updateProgressBar(60);
    harvest_pending_chunks();
}

void EWaybillGUI::keep_unfinished_rows() {
    harvest_.keep_unfinished_rows(accounts_.data_dir());
}
