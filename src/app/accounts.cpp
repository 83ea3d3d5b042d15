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
#include "portal/page_answer.h"
#include "portal/page_primitives.h"
#include "portal/pauser.h"
#include "webdriver/browser.h"

namespace fs = std::filesystem;

fs::path EWaybillGUI::data_dir() const {
    return several_accounts() ? output_dir / username : output_dir;
}

void EWaybillGUI::begin_account(std::size_t index) {
    account_index = index;
    apply_account_fields(accounts[index]);
    password_source_ = password.empty() ? PasswordSource::keyring : PasswordSource::run_file;
    remember_password_ = false;
    ask_for_password_ = false;
    password_notice_.clear();
    password_refusals_ = 0;
    second_pass_done_ = false;
    workbook_failed_ = false;
    if (several_accounts()) {
        spdlog::info("Account {} of {}: {}", index + 1, accounts.size(), username);
        std::error_code error;
        fs::create_directories(data_dir(), error);
        // The account's reports are the taxpayer's own: owner only, as the data folder.
        fs::permissions(data_dir(), fs::perms::owner_all, fs::perm_options::replace, error);
    }
}

void EWaybillGUI::record_account_outcome(bool skipped) {
    app::AccountOutcome outcome;
    outcome.username = username;
    outcome.complete = !skipped && !workbook_failed_;
    std::lock_guard lock(harvest_mutex_);
    // An account skipped before its harvest has every chunk of its families to fetch.
    if (harvest_store_.families().empty()) {
        harvest_store_ = harvest::HarvestStore(
            harvest::choose_families(module_name, username, password, from_date_str, to_date_str),
            harvest::get_date_chunks(from_date_str, to_date_str));
    }
    for (std::size_t f = 0; f < harvest_store_.families().size(); ++f) {
        app::FamilySummary family;
        family.family = harvest_store_.families()[f];
        family.from = from_date_str;
        family.to = to_date_str;
        for (std::size_t c = 0; c < harvest_store_.chunks().size(); ++c) {
            const auto state = harvest_store_.state({f, c});
            family.chunks_fetched += state == harvest::HarvestStore::State::fetched ? 1 : 0;
            family.chunks_failed += state != harvest::HarvestStore::State::fetched ? 1 : 0;
        }
        for (const harvest::TableRows* part : harvest_store_.row_parts(f)) {
            family.rows += part->size();
        }
        if (!skipped && harvest_store_.has_rows(f)) {
            family.file = (data_dir() / harvest::csv_file_name(family.family)).string();
        }
        if (!harvest_store_.lacking(f).empty()) {
            outcome.complete = false;
        }
        outcome.families.push_back(std::move(family));
    }
    account_outcomes_.push_back(std::move(outcome));
}

void EWaybillGUI::skip_account(const std::string& reason) {
    if (harvest_stopped()) {
        return;
    }
    spdlog::error("Account {} skipped: {}", username, reason);
    relogin_pending_ = false;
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
    record_account_outcome(skipped);
    {
        std::lock_guard lock(harvest_mutex_);
        harvest_store_ = harvest::HarvestStore();
    }
    if (!end_portal_session()) {
        return;
    }
    if (account_index + 1 < accounts.size()) {
        begin_account(account_index + 1);
        restart_account_login();
        return;
    }
    end_of_run();
}

bool EWaybillGUI::end_portal_session() {
    try {
        // The browser stays open for the next account.
        const auto driver = require_session();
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
    safe_after(0, [this] { close_window(); });
}

void EWaybillGUI::restart_account_login() {
    try {
        reload_login_page();
    } catch (const std::exception& error) {
        spdlog::error("Could not open the login page: {}", error.what());
        start_flow_reenter();  // which skips the account it cannot serve
    }
}

void EWaybillGUI::end_of_run() {
    const fs::path summary = output_dir / "run_summary.csv";
    std::vector<harvest::RunSummaryRow> rows;
    for (const auto& outcome : account_outcomes_) {
        for (const auto& family : outcome.families) {
            rows.push_back({outcome.username, family.family, family.from, family.to,
                            family.chunks_fetched, family.chunks_failed, family.rows, family.file});
        }
    }
    try {
        harvest::write_run_summary(summary, rows);
        spdlog::info("Run summary saved: {}", summary.string());
    } catch (const std::exception& error) {
        spdlog::error("Could not write the run summary {}: {}", summary.string(), error.what());
    }
    run_ended_ = true;
    updateProgressBar(100);
    const std::string status = app::end_of_run_status(account_outcomes_);
    if (std::all_of(account_outcomes_.begin(), account_outcomes_.end(),
                    [](const app::AccountOutcome& outcome) { return outcome.complete; })) {
        updateStatus(status);
        safe_after(0, [this] { close_window(); });
    } else {
        spdlog::error("{}", status);
        updateStatusAndRaise(status);
    }
}
