#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>

#include "app/ewaybill_gui.h"
#include "login/login_page.h"
#include "platform/ascii_case.h"
#include "portal/page_answer.h"
#include "portal/page_primitives.h"
#include "portal/pauser.h"
#include "webdriver/browser.h"
#include "webdriver/locator.h"

using webdriver::Locator;

namespace {

bool is_blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isspace(c) != 0; });
}

// The element under `id`, or else the first match of `fallback_xpath`.
webdriver::ElementRef find_by_id_or_xpath(webdriver::Browser& driver, const char* id,
                                          const char* fallback_xpath) {
    try {
        return driver.find(Locator::id(id));
    } catch (const std::exception&) {
        return driver.find(Locator::xpath(fallback_xpath));
    }
}

}  // namespace

namespace {

// Types the OTP and clicks Submit; waits until the portal has answered.
void send_otp(EWaybillGUI& app, webdriver::Browser& driver, const std::string& otp_text) {
    const auto otp_field = find_by_id_or_xpath(driver, login::otp_input_id, login::otp_field_xpath);
    driver.clear(otp_field);
    app.remember_typed_secret(otp_text);
    driver.send_keys(otp_field, otp_text);
    const auto submit = find_by_id_or_xpath(driver, login::otp_submit_id, login::otp_submit_xpath);
    portal::PageAnswer otp_answer(driver, app.pauser());
    driver.click(submit);
    otp_answer.settle(5, "the OTP", [&] {
        return otp_answer.page_gone() && portal::read_page_state(driver).ready;
    });
}

}  // namespace

void EWaybillGUI::submit_otp_code(const std::string& otp_text) {
    updateStatus("Submitting OTP...");
    safe_after([this] { clear_otp_ui(); });
    try {
        auto driver = require_session();
        // Nothing to send when the portal let the user in without one.
        if (is_blank(otp_text) &&
            portal::is_logged_in_page(*driver, portal::LoggedInCheck::blank_otp)) {
            updateProgressBar(60);
            run_report_download();
            return;
        }
        send_otp(*this, *driver, otp_text);
        std::string address = platform::ascii_lower(driver->current_url());
        if (login::is_two_factor_address(address)) {
            handle_mandatory_2fa();
            address = platform::ascii_lower(driver->current_url());
        }
        if (portal::is_logged_in_page(*driver, address, portal::LoggedInCheck::after_otp)) {
            enter_harvest_from(*driver, address);
            return;
        }
        otp_refused(*driver);
    } catch (const std::exception& e) {
        spdlog::error("Error during OTP submission: {}", e.what());
        skip_or_stop("Error during OTP submit.", "its login could not go on", "otp");
    }
}

void EWaybillGUI::otp_refused(webdriver::Browser& driver) {
    updateStatus("OTP Verification Failed! Reloading...");
    pause(2);
    if (several_accounts()) {
        restart_account_login();  // this account's login, not the whole run
        return;
    }
    driver.navigate(EWAYBILL_LOGIN_URL);
    start_flow();
}

void EWaybillGUI::enter_harvest_from(webdriver::Browser& driver,
                                     const std::string& lowered_address) {
    updateProgressBar(60);
    // The harvest starts from the main menu, so a report page goes there first; the harvest
    // opens the main menu again for each family, so a failure here is not yet its end.
    if (login::contains(lowered_address, "reports")) {
        spdlog::info("Currently on a reports page, navigating to main menu first...");
        try {
            driver.navigate(EWAYBILL_MAINMENU_URL);
            pauser().settle(2, portal::page_ready(driver, "the main menu"));
        } catch (const std::exception& error) {
            spdlog::warn("Failed to navigate to mainmenu: {}", error.what());
        }
    }
    run_report_download();
}
