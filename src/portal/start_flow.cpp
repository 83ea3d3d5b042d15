#include <spdlog/spdlog.h>

#include <chrono>
#include <exception>
#include <memory>

#include "app/ewaybill_gui.h"
#include "platform/ascii_case.h"
#include "platform/environment.h"
#include "portal/browser_launcher.h"
#include "portal/page_answer.h"
#include "portal/page_primitives.h"
#include "portal/pauser.h"
#include "portal/portal_addresses.h"
#include "settings/page_wait_setting.h"
#include "webdriver/browser.h"
#include "webdriver/chrome_options.h"

namespace {

webdriver::ChromeOptions attach_options() {
    webdriver::ChromeOptions options;
    options.set_experimental_option("debuggerAddress", portal::debugger_address);
    return options;
}

webdriver::ChromeOptions launch_options(bool headless) {
    webdriver::ChromeOptions options;
    if (headless) {
        options.add_argument("--window-position=-3000,-200");
        options.add_argument("--window-size=1920,1080");
    }
    options.set_experimental_option("excludeSwitches",
                                    nlohmann::json::array({"enable-automation"}));
    options.set_experimental_option("useAutomationExtension", false);
    options.add_argument("--disable-blink-features=AutomationControlled");
    options.add_argument("--disable-gpu");
    options.add_argument("--disable-dev-shm-usage");
    options.set_experimental_option(
        "prefs", nlohmann::json::object({{"credentials_enable_service", false},
                                         {"profile.password_manager_enabled", false}}));
    return options;
}

// The driver gives up on a page load or a script at the page-wait limit: its own default
// (300 s) would hold a single look of a wait far past the wait's limit.
void limit_driver_waits(EWaybillGUI& app, webdriver::Browser& session) {
    const std::chrono::milliseconds limit = app.pauser().waits().limit;
    session.set_timeouts(limit, limit);
}

// `end_session`: the portal's cookies are deleted once its page is open, since the browser
// deletes only the cookies of the site it shows.
void open_login_page(EWaybillGUI& app, webdriver::Browser& session, bool end_session = false) {
    app.updateProgressBar(20);
    app.updateStatus("Navigating to E-Waybill portal...");
    // Before the first page; an attached session has them already, and setting them again is
    // harmless.
    limit_driver_waits(app, session);
    session.navigate(app.EWAYBILL_HOME_URL);
    app.pauser().settle(2.5, portal::page_ready(session, "the home page"));
    if (end_session) {
        session.delete_all_cookies();
    }
    session.navigate(app.EWAYBILL_LOGIN_URL);
    app.pauser().settle(3, portal::page_ready(session, "the login page"));
}

bool set_portal_addresses(EWaybillGUI& app) {
    try {
        const auto addresses = portal::portal_addresses_from_environment();
        app.EWAYBILL_HOME_URL = addresses.home;
        app.EWAYBILL_LOGIN_URL = addresses.login;
        app.EWAYBILL_MAINMENU_URL = addresses.mainmenu;
        return true;
    } catch (const portal::InvalidPortalAddress& error) {
        spdlog::error("{}", error.what());
        app.updateStatusAndRaise("Invalid portal address in config.env");
        return false;
    }
}

// How the flow waits for the page, from config.env or the environment.
bool use_page_wait_setting(EWaybillGUI& app) {
    try {
        const settings::PageWaitSetting setting = settings::page_wait_setting_from(
            platform::get_env("PAGE_WAIT_SECONDS"), platform::get_env("FIXED_PAUSES"));
        app.pauser().use({setting.fixed_pauses, setting.limit});
        return true;
    } catch (const settings::InvalidPageWait& error) {
        spdlog::error("{}", error.what());
        app.updateStatusAndRaise("Invalid PAGE_WAIT_SECONDS in config.env (5 to 600 seconds)");
        return false;
    }
}

// The session held from an earlier step, when it is still logged in; true once it has been
// used. With several accounts every account logs in: a logged-in page cannot say whose it is.
bool reuse_held_session(EWaybillGUI& app) {
    const auto held = app.several_accounts() ? nullptr : app.session();
    if (!held) {
        return false;
    }
    std::string address;
    try {
        address = platform::ascii_lower(held->current_url());
        if (!portal::is_logged_in_page(*held, address, portal::LoggedInCheck::startup)) {
            return false;
        }
    } catch (const std::exception& error) {
        spdlog::info("Existing browser session not reusable: {}", error.what());
        try {
            held->quit();
        } catch (const std::exception&) {
        }
        app.set_driver(nullptr);
        return false;
    }
    // A logged-in session goes straight to the harvest, as after a login.
    app.updateStatus("Reusing active browser session...");
    app.enter_harvest_from(*held, address);
    return true;
}

// A Chrome that listens on the debugger port; true once the flow has gone on in it.
bool attach_to_open_browser(EWaybillGUI& app) {
    if (!app.launcher().debugger_port_open()) {
        spdlog::info("Chrome port 9222 is not open. Starting a new instance...");
        return false;
    }
    std::shared_ptr<webdriver::Browser> attached;
    std::string address;
    bool logged_in = false;
    try {
        spdlog::info("Attempting to connect to existing Chrome instance on port 9222...");
        attached = app.launcher().open(app.chrome_driver_path, attach_options());
        limit_driver_waits(app, *attached);
        address = platform::ascii_lower(attached->current_url());
        logged_in = !app.several_accounts() &&
                    portal::is_logged_in_page(*attached, address, portal::LoggedInCheck::startup);
        app.replace_driver(attached);
        if (!logged_in) {
            spdlog::info("Attached to Chrome, but not logged in. Navigating to login page...");
            // Every account of several logs in, so whatever session the browser holds ends.
            open_login_page(app, *attached, app.several_accounts());
        }
    } catch (const std::exception& error) {
        spdlog::info("Could not attach to existing Chrome: {}. Starting a new instance...",
                     error.what());
        if (attached && app.session() != attached) {
            app.let_go(attached);
        }
        return false;
    }
    if (logged_in) {
        app.updateStatus("Attached to active browser session...");
        app.enter_harvest_from(*attached, address);
    } else {
        app.start_flow_reenter();
    }
    return true;
}

// A Chrome of our own, then the login page.
void launch_browser_and_log_in(EWaybillGUI& app) {
    app.updateStatus("Starting Chrome...");
    spdlog::info("Starting new Chrome instance. HEADLESS={}", app.headless ? "True" : "False");
    std::shared_ptr<webdriver::Browser> launched;
    try {
        launched = app.launcher().open(app.chrome_driver_path, launch_options(app.headless));
        app.replace_driver(launched);
        if (app.headless) {
            launched->set_window_rect(-3000, -200, 1920, 1080);
        }
    } catch (const std::exception& error) {
        spdlog::error("{}", error.what());
        app.updateStatusAndRaise("Chrome start failed!");
        app.show_error_dialog("Error",
                              "Issue with Chrome Driver! Verify chromedriver version and path.");
        return;
    }
    try {
        open_login_page(app, *launched);
        app.start_flow_reenter();
    } catch (const std::exception& error) {
        spdlog::error("Navigation/Fill failed: {}", error.what());
        app.skip_or_stop("Loading page failed!", "the login page could not be loaded");
    }
}

}  // namespace

void EWaybillGUI::start_flow() {
    if (!check_run_dates() || reuse_held_session(*this)) {
        return;
    }
    resolve_browser_settings();
    if (!set_portal_addresses(*this) || !use_page_wait_setting(*this) || !use_record_settings() ||
        !use_books_settings()) {
        return;
    }
    if (account_needs_no_login()) {
        return;
    }
    start_browser();
}

void EWaybillGUI::start_browser() {
    if (!attach_to_open_browser(*this)) {
        launch_browser_and_log_in(*this);
    }
}
