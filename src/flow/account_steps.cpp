#include <spdlog/spdlog.h>

#include <exception>
#include <vector>

#include "flow/ewaybill_gui.h"
#include "portal/page_primitives.h"
#include "webdriver/browser.h"

// The account's fields into use, and each part's state of the account afresh.
void EWaybillGUI::begin_account(std::size_t index) {
    accounts_.begin(index);
    passwords_.begin_account(accounts_.current().password);
    harvest_.begin_account();
    record_.begin_account();
    books_.begin_account();
}

bool EWaybillGUI::account_ends_without_login() {
    const std::string& username = accounts_.current().username;
    if (!record_.take_account_lock(username)) {
        skip_or_stop(username + " is being fetched by another run.", "another run is fetching it");
        return true;
    }
    if (!record_.serves_whole_account(accounts_.current())) {
        return false;
    }
    run_report_download();
    return true;
}

// Another run may be fetching the account: it stops, with what it fetched in its partial files
// and in the record.
void EWaybillGUI::stop_for_lost_lock() {
    const std::string text = flow::RecordUse::lock_lost_text(accounts_.current().username);
    spdlog::error("{}", text);
    keep_unfinished_rows();
    harvest_.set_phase(flow::Harvest::Phase::none);
    skip_or_stop(text, "its lock on the record was lost");
}

// Once the account's harvest has ended (after its second pass of failed chunks): its portal
// session ends, and the next account logs in or the run ends.
void EWaybillGUI::finish_account() {
    next_account(false);
}

// An account whose login or harvest cannot go on; the others go on.
void EWaybillGUI::skip_account(const std::string& reason) {
    if (harvest_stopped()) {
        return;
    }
    spdlog::error("Account {} skipped: {}", accounts_.current().username, reason);
    harvest_.stop_waiting_for_login();
    if (harvest_.phase() == flow::Harvest::Phase::fetching) {
        keep_unfinished_rows();
    }
    harvest_.set_phase(flow::Harvest::Phase::none);
    next_account(true);
}

void EWaybillGUI::next_account(bool skipped) {
    // A closed window or a lost browser ends the run where it stands.
    if (harvest_stopped()) {
        return;
    }
    // Under the harvest's lock: a close never sees this account's answers as the next one's.
    harvest_.with_answers([this, skipped](harvest::ChunkAnswers& answers) {
        accounts_.record_outcome(skipped, harvest_.workbook_failed(), answers);
        answers = harvest::ChunkAnswers();
    });
    record_.release_account_lock();
    // An account served by the record alone had no browser to log out of.
    if (browser_.session() && !end_portal_session()) {
        return;
    }
    if (!accounts_.has_next()) {
        end_of_run();
        return;
    }
    begin_account(accounts_.index() + 1);
    if (account_ends_without_login()) {
        return;
    }
    if (browser_.session()) {
        restart_account_login();
    } else {
        start_browser();
    }
}

// The account's portal session ends; false when the browser is lost.
bool EWaybillGUI::end_portal_session() {
    try {
        // The browser stays open for the next account.
        const auto driver = browser_.require();
        portal::accept_open_alert(*driver);
        driver->delete_all_cookies();
    } catch (const std::exception& error) {
        spdlog::error("Could not end the portal session of {}: {}", accounts_.current().username,
                      error.what());
        if (portal::is_unreachable_browser(error.what())) {
            browser_is_lost();
            return false;
        }
    }
    return true;
}

// ChromeDriver can no longer be reached; the program ends.
void EWaybillGUI::browser_is_lost() {
    spdlog::critical("Chrome unreachable. Closing application.");
    browser_lost_ = true;
    safe_after([this] { close_window(); });
}

// The account's own login again, in the same browser.
void EWaybillGUI::restart_account_login() {
    try {
        reload_login_page();
    } catch (const std::exception& error) {
        spdlog::error("Could not open the login page: {}", error.what());
        start_flow_reenter();  // which skips the account it cannot serve
    }
}

void EWaybillGUI::end_of_run() {
    accounts_.write_run_summary(accounts_.outcomes());
    accounts_.mark_run_ended();
    record_.end_of_run();
    books_.end_of_run();
    updateProgressBar(100);
    const std::string status = flow::end_of_run_status(accounts_.outcomes());
    if (!books_.failed() && accounts_.all_complete()) {
        updateStatus(status);
        safe_after([this] { close_window(); });
    } else {
        spdlog::error("{}", status);
        updateStatusAndRaise(status);
    }
}

// On the GUI thread, at a close before end_of_run: a run of several accounts that ends early
// still tells what it did, so the summary of an earlier run never stands for this one.
void EWaybillGUI::write_summary_of_ended_run() {
    if (!accounts_.several() || accounts_.run_ended()) {
        return;
    }
    std::vector<flow::AccountOutcome> outcomes;
    harvest_.with_answers([this, &outcomes](harvest::ChunkAnswers& answers) {
        outcomes = accounts_.outcomes_of_ended_run(answers);
    });
    accounts_.write_run_summary(outcomes);
}
