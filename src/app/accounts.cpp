/*
 * Takes a run through its accounts one after another. begin_account loads an account's fields and
 * clears what the last one left; finish_account and skip_account both lead to next_account, which
 * records the outcome, releases the account's lock, ends the portal session and starts the next
 * account or the end of the run. The browser is kept between accounts where possible. The chunk
 * store is replaced under harvest_mutex_ and the books line is set under record_lines_mutex_.
 */
#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "app/ewaybill_gui.h"
#include "harvest/date_chunks.h"
#include "harvest/families.h"
#include "harvest/output/csv_writer.h"
#include "harvest/output/run_summary.h"
#include "platform/private_files.h"
#include "portal/page_answer.h"
#include "portal/page_primitives.h"
#include "portal/pauser.h"
#include "store/account_lock.h"
#include "webdriver/browser.h"

namespace fs = std::filesystem;

// With several accounts each gets a subfolder named after its username; a single account writes
// straight into the output folder.
fs::path EWaybillGUI::data_dir() const {
    return several_accounts() ? output_dir / username : output_dir;
}

void EWaybillGUI::begin_account(std::size_t index) {
    account_index = index;
    apply_account_fields(accounts[index]);
    // Depends on the fields applied just above: an account whose password is empty there takes it
    // from the keyring.
    password_source_ = password.empty() ? PasswordSource::keyring : PasswordSource::run_file;
    remember_password_ = false;
    ask_for_password_ = false;
    password_notice_.clear();
    password_refusals_ = 0;
    second_pass_done_ = false;
    workbook_failed_ = false;
    if (!record_out_of_reach_) {
        set_record_lines({}, {});
    }
    {
        std::lock_guard lock(record_lines_mutex_);
        books_line_.clear();
    }
    if (several_accounts()) {
        spdlog::info("Account {} of {}: {}", index + 1, accounts.size(), username);
        // The account's reports are the taxpayer's own: owner only.
        std::error_code error;
        platform::make_private_folder(data_dir(), error);
        if (error) {
            spdlog::error("Cannot create the account folder {}: {}", data_dir().string(),
                          error.message());
        }
    }
}

// An account is complete only if it was not skipped, its workbook did not fail and no family lacks
// a chunk. One missing chunk in one family is enough to clear the flag.
void EWaybillGUI::record_account_outcome(bool skipped) {
    app::AccountOutcome outcome;
    outcome.username = username;
    outcome.complete = !skipped && !workbook_failed_;
    std::lock_guard lock(harvest_mutex_);
    // An account skipped before its harvest has every chunk of its families to fetch.
    if (harvest_store_.families().empty()) {
        harvest_store_ = harvest::ChunkAnswers(
            harvest::choose_families(module_name, username, from_date_str, to_date_str),
            harvest::get_date_chunks(from_date_str, to_date_str));
    }
    outcome.families = app::family_summaries(harvest_store_, from_date_str, to_date_str);
    for (std::size_t f = 0; f < outcome.families.size(); ++f) {
        // A skipped account gets no file name in the summary, even when its store holds rows.
        if (!skipped && harvest_store_.has_rows(f)) {
            outcome.families[f].file =
                (data_dir() / harvest::csv_file_name(outcome.families[f].family)).string();
        }
        if (!harvest_store_.lacking(f).empty()) {
            outcome.complete = false;
        }
    }
    account_outcomes_.push_back(std::move(outcome));
    // Under the same lock: a close never sees this account's store as the next one's.
    harvest_store_ = harvest::ChunkAnswers();
}

void EWaybillGUI::skip_account(const std::string& reason) {
    if (harvest_stopped()) {
        return;
    }
    spdlog::error("Account {} skipped: {}", username, reason);
    relogin_pending_ = false;
    // Must run before the phase is cleared, which this test reads, and before next_account records
    // the outcome and empties the store.
    if (harvest_phase_ == HarvestPhase::fetching) {
        keep_unfinished_rows();
    }
    harvest_phase_ = HarvestPhase::none;
    next_account(true);
}

void EWaybillGUI::finish_account() {
    next_account(false);
}

void EWaybillGUI::next_account(bool skipped) {
    // A closed window or a lost browser ends the run where it stands.
    if (harvest_stopped()) {
        return;
    }
    // Comes before begin_account, which overwrites the username and clears workbook_failed_, both
    // of which the outcome needs.
    record_account_outcome(skipped);
    account_lock_.reset();  // another run may fetch the account now
    {
        std::lock_guard lock(harvest_mutex_);
        harvest_store_ = harvest::ChunkAnswers();
    }
    // An account served by the record alone had no browser to log out of.
    if (session() && !end_portal_session()) {
        // The browser was lost and the window's closing is already scheduled, so no further
        // account is started.
        return;
    }
    if (account_index + 1 < accounts.size()) {
        begin_account(account_index + 1);
        if (account_needs_no_login()) {
            return;
        }
        // A session left open by the previous account is reused from the login page; after an
        // account that needed no browser there may be none, so one is started.
        if (session()) {
            restart_account_login();
        } else {
            start_browser();
        }
        return;
    }
    end_of_run();
}

// Returns false only when the browser cannot be reached. Other errors are logged and the run goes
// on to the next account.
bool EWaybillGUI::end_portal_session() {
    try {
        // The browser stays open for the next account.
        const auto driver = require_session();
        // An open alert makes other WebDriver commands fail, so it is accepted before the cookies
        // are deleted.
        portal::accept_open_alert(*driver);
        driver->delete_all_cookies();
    } catch (const std::exception& error) {
        spdlog::error("Could not end the portal session of {}: {}", username, error.what());
        if (portal::is_unreachable_browser(error.what())) {
            browser_is_lost();
            return false;
        }
    }
    return true;
}

void EWaybillGUI::browser_is_lost() {
    spdlog::critical("Chrome unreachable. Closing application.");
    browser_lost_ = true;
    safe_after([this] { close_window(); });
}

void EWaybillGUI::restart_account_login() {
    try {
        reload_login_page();
    } catch (const std::exception& error) {
        spdlog::error("Could not open the login page: {}", error.what());
        start_flow_reenter();  // which skips the account it cannot serve
    }
}

// Writes the summary, then sets the closing lines and status. A summary that cannot be written is
// logged and does not stop the rest.
void EWaybillGUI::end_of_run() {
    const fs::path summary = output_dir / "run_summary.csv";
    try {
        harvest::write_run_summary(summary, app::run_summary_rows(account_outcomes_));
        spdlog::info("Run summary saved: {}", summary.string());
    } catch (const std::exception& error) {
        spdlog::error("Could not write the run summary {}: {}", summary.string(), error.what());
    }
    run_ended_ = true;
    if (changes_written_) {
        set_record_lines({}, changes_line(run_change_count_));
    }
    // Failures and counts share one line, and failures take precedence: the total is shown only
    // when no failure was recorded.
    if (!books_failures_.empty()) {
        std::string failed;
        for (const auto& failure : books_failures_) {
            failed += (failed.empty() ? "" : ", ") + failure;
        }
        std::lock_guard lock(record_lines_mutex_);
        books_line_ = books_failed_line(failed);
    } else if (!look_counts_.empty()) {
        // The counts are kept per account; the line shows their sum, so 2 and 3 give 5.
        std::size_t total = 0;
        for (const auto& [account, count] : look_counts_) {
            total += count;
        }
        std::lock_guard lock(record_lines_mutex_);
        books_line_ = books_line(total);
    }
    updateProgressBar(100);
    const std::string status = app::end_of_run_status(account_outcomes_);
    // The window closes by itself only when every account is complete and no books failure was
    // recorded. Otherwise it stays open and is raised with the status, so that the user sees what
    // went wrong.
    if (books_failures_.empty() &&
        std::all_of(account_outcomes_.begin(), account_outcomes_.end(),
                    [](const app::AccountOutcome& outcome) { return outcome.complete; })) {
        updateStatus(status);
        safe_after([this] { close_window(); });
    } else {
        spdlog::error("{}", status);
        updateStatusAndRaise(status);
    }
}
