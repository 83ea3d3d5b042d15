#include <spdlog/spdlog.h>

#include <exception>

#include "flow/ewaybill_gui.h"

void EWaybillGUI::start_flow() {
    if (!check_run_dates() || reuse_held_session()) {
        return;
    }
    resolve_browser_settings();
    if (!start_.use_portal_addresses() || !start_.use_page_wait_setting() ||
        !record_.use_settings() || !books_.use_settings()) {
        return;
    }
    if (account_ends_without_login()) {
        return;
    }
    start_browser();
}

// Only when start_flow is entered again after a refused OTP does a session exist to reuse.
bool EWaybillGUI::reuse_held_session() {
    const auto held = start_.reuse_held_session(accounts_.several());
    if (held.outcome != flow::BrowserStart::Started::Outcome::logged_in) {
        return false;
    }
    enter_harvest_from(*held.session, held.lowered_address);
    return true;
}

// A Chrome that listens on the debugging port, or else one of our own; then the login page,
// or the harvest on a logged-in page.
void EWaybillGUI::start_browser() {
    using Outcome = flow::BrowserStart::Started::Outcome;
    const auto attached = start_.attach(accounts_.several());
    if (attached.outcome == Outcome::logged_in) {
        enter_harvest_from(*attached.session, attached.lowered_address);
        return;
    }
    if (attached.outcome == Outcome::login_page) {
        start_flow_reenter();
        return;
    }
    const auto launched = start_.launch();
    if (launched.outcome == Outcome::failed) {
        show_error_dialog("Error",
                          "Issue with Chrome Driver! Verify chromedriver version and path.");
        return;
    }
    try {
        start_.open_login_page(*launched.session);
        start_flow_reenter();
    } catch (const std::exception& error) {
        spdlog::error("Navigation/Fill failed: {}", error.what());
        skip_or_stop("Loading page failed!", "the login page could not be loaded");
    }
}
