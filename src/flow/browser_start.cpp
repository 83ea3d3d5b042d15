#include "flow/browser_start.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <exception>

#include "flow/browser_holder.h"
#include "flow/status_sink.h"
#include "platform/ascii_case.h"
#include "platform/environment.h"
#include "portal/browser_launcher.h"
#include "portal/page_answer.h"
#include "portal/page_primitives.h"
#include "portal/pauser.h"
#include "portal/portal_addresses.h"
#include "settings/config_env.h"
#include "settings/driver_search.h"
#include "settings/page_wait_setting.h"
#include "webdriver/browser.h"
#include "webdriver/chrome_options.h"

namespace flow {

namespace {

webdriver::ChromeOptions attach_options() {
    webdriver::ChromeOptions options;
    options.set_experimental_option("debuggerAddress", portal::debugger_address);
    return options;
}

constexpr const char* automatic_downloads_pref =
    "profile.default_content_setting_values.automatic_downloads";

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
    // Chromium asks before a page's second download that no user gesture started, which the
    // export clicked by a script is; this browser is the program's own.
    options.set_experimental_option(
        "prefs", nlohmann::json::object({{"credentials_enable_service", false},
                                         {"profile.password_manager_enabled", false},
                                         {automatic_downloads_pref, 1}}));
    return options;
}

}  // namespace

BrowserStart::BrowserStart(BrowserHolder& browser, portal::BrowserLauncher& launcher,
                           portal::Pauser& pauser, StatusSink& status)
    : browser_(browser), launcher_(launcher), pauser_(pauser), status_(status) {}

void BrowserStart::resolve_settings(const std::filesystem::path& config_env,
                                    const std::filesystem::path& program_folder) {
    settings::load_config_env(config_env);
    chrome_driver_path_ = settings::find_chrome_driver(program_folder, &platform::get_env);
    headless_ = settings::headless_from(platform::get_env("DEBUG_HEADLESS"));
}

bool BrowserStart::use_portal_addresses() {
    try {
        browser_.set_addresses(portal::portal_addresses_from_environment());
        return true;
    } catch (const portal::InvalidPortalAddress& error) {
        spdlog::error("{}", error.what());
        status_.updateStatusAndRaise("Invalid portal address in config.env");
        return false;
    }
}

bool BrowserStart::use_page_wait_setting() {
    try {
        const settings::PageWaitSetting setting = settings::page_wait_setting_from(
            platform::get_env("PAGE_WAIT_SECONDS"), platform::get_env("FIXED_PAUSES"),
            platform::get_env("DOWNLOAD_WAIT_SECONDS"));
        pauser_.use({setting.fixed_pauses, setting.limit, setting.download_limit});
        return true;
    } catch (const settings::InvalidPageWait& error) {
        spdlog::error("{}", error.what());
        status_.updateStatusAndRaise("Invalid " + error.key() +
                                     " in config.env (5 to 600 seconds)");
        return false;
    }
}

void BrowserStart::limit_driver_waits(webdriver::Browser& session) {
    // The driver's own default (300 s) would hold a single look of a wait far past its limit.
    const std::chrono::milliseconds limit = pauser_.waits().limit;
    session.set_timeouts(limit, limit);
}

void BrowserStart::open_login_page(webdriver::Browser& session, bool end_session) {
    status_.updateProgressBar(20);
    status_.updateStatus("Navigating to E-Waybill portal...");
    // Before the first page; an attached session has them already, and setting them again is
    // harmless.
    limit_driver_waits(session);
    session.navigate(browser_.addresses().home);
    pauser_.settle(2.5, portal::page_ready(session, "the home page"));
    if (end_session) {
        session.delete_all_cookies();
    }
    session.navigate(browser_.addresses().login);
    pauser_.settle(3, portal::page_ready(session, "the login page"));
}

BrowserStart::Started BrowserStart::reuse_held_session(bool several_accounts) {
    const auto held = several_accounts ? nullptr : browser_.session();
    if (!held) {
        return {};
    }
    std::string address;
    try {
        address = platform::ascii_lower(held->current_url());
        if (!portal::is_logged_in_page(*held, address, portal::LoggedInCheck::startup)) {
            return {};
        }
    } catch (const std::exception& error) {
        spdlog::info("Existing browser session not reusable: {}", error.what());
        try {
            held->quit();
        } catch (const std::exception&) {
        }
        browser_.set(nullptr);
        return {};
    }
    // A logged-in session goes straight to the harvest, as after a login.
    status_.updateStatus("Reusing active browser session...");
    return {Started::Outcome::logged_in, held, address};
}

BrowserStart::Started BrowserStart::attach(bool several_accounts) {
    if (!launcher_.debugger_port_open()) {
        spdlog::info("Chrome port 9222 is not open. Starting a new instance...");
        return {};
    }
    std::shared_ptr<webdriver::Browser> attached;
    std::string address;
    bool logged_in = false;
    try {
        spdlog::info("Attempting to connect to existing Chrome instance on port 9222...");
        attached = launcher_.open(chrome_driver_path_, attach_options());
        limit_driver_waits(*attached);
        address = platform::ascii_lower(attached->current_url());
        logged_in = !several_accounts &&
                    portal::is_logged_in_page(*attached, address, portal::LoggedInCheck::startup);
        browser_.replace(attached);
        if (!logged_in) {
            spdlog::info("Attached to Chrome, but not logged in. Navigating to login page...");
            // Every account of several logs in, so whatever session the browser holds ends.
            open_login_page(*attached, several_accounts);
        }
    } catch (const std::exception& error) {
        spdlog::info("Could not attach to existing Chrome: {}. Starting a new instance...",
                     error.what());
        if (attached && browser_.session() != attached) {
            browser_.let_go(attached);
        }
        return {};
    }
    if (!logged_in) {
        return {Started::Outcome::login_page, attached, {}};
    }
    status_.updateStatus("Attached to active browser session...");
    return {Started::Outcome::logged_in, attached, address};
}

BrowserStart::Started BrowserStart::launch() {
    status_.updateStatus("Starting Chrome...");
    spdlog::info("Starting new Chrome instance. HEADLESS={}", headless_ ? "True" : "False");
    try {
        auto launched = launcher_.open(chrome_driver_path_, launch_options(headless_));
        browser_.replace(launched, true);
        if (headless_) {
            launched->set_window_rect(-3000, -200, 1920, 1080);
        }
        return {Started::Outcome::launched, launched, {}};
    } catch (const std::exception& error) {
        spdlog::error("{}", error.what());
        status_.updateStatusAndRaise("Chrome start failed!");
        return {Started::Outcome::failed, nullptr, {}};
    }
}

}  // namespace flow
