/*
 * Carries a login from the form to the harvest in steps that hand over to one another or to a
 * panel the person answers. start_flow_reenter needs a password before it fills the form and shows
 * the captcha; submit_captcha_code sends the login, then judges it by the portal's alert first and
 * by the page reached second; submit_otp_code sends the OTP and judges the page. A refusal leads
 * back to the login page. The password in use lives in passwords_ between the steps, and panel
 * changes go through safe_after.
 */
#include <spdlog/spdlog.h>

#include <exception>

#include "flow/ewaybill_gui.h"
#include "platform/ascii_case.h"
#include "portal/login_page.h"
#include "portal/page_answer.h"
#include "portal/pauser.h"
#include "webdriver/browser.h"

void EWaybillGUI::start_flow_reenter() {
    try {
        auto driver = browser_.require();
        // The panel's Submit comes back here with the password.
        if (!resolve_password()) {
            // Ending here is not a failure: resolve_password has asked for the panel, and
            // submit_password runs this method again from the top.
            return;
        }
        pages_.captcha.fill_form(*driver, accounts_.current().username, passwords_.password());
    } catch (const std::exception& e) {
        spdlog::error("Re-fill failed: {}", e.what());
        skip_or_stop("Failed to reload login inputs.", "the login page could not be read", "login");
        return;
    }
    // Outside the try because it handles its own failures, with a status that names the captcha
    // instead of the login page.
    load_and_show_captcha();
}

void EWaybillGUI::load_and_show_captcha() {
    try {
        QImage picture = pages_.captcha.capture_captcha(*browser_.require());
        // The closure holds its own QImage, since the local one may be gone by the time it runs.
        safe_after([this, picture] { show_captcha_ui(picture); });
    } catch (const std::exception& e) {
        spdlog::error("Failed to load captcha image: {}", e.what());
        skip_or_stop("Failed to get captcha from page.", "the captcha could not be read",
                     "captcha");
    }
}

// A failure here does not stop the flow, unlike in load_and_show_captcha: the panel is left in
// place, so the person can press refresh again.
void EWaybillGUI::refresh_captcha() {
    updateStatus("Refreshing captcha...");
    try {
        QImage picture = pages_.captcha.refresh_captcha(*browser_.require());
        safe_after([this, picture] { window_.update_captcha_image(picture); });
        updateStatus("Captcha refreshed. Please enter the captcha...");
    } catch (const std::exception& e) {
        spdlog::error("Failed to refresh captcha: {}", e.what());
        updateStatus("Failed to refresh captcha.");
        save_page_for_diagnosis("captcha");
    }
}

// The page must be open before start_flow_reenter fills it. A failure to open it reaches the
// caller, while start_flow_reenter deals with its own, so callers need a try for the first part.
void EWaybillGUI::reload_login_page() {
    pages_.captcha.open_login_page();
    start_flow_reenter();
}

void EWaybillGUI::submit_captcha_code(const std::string& captcha_text) {
    updateStatus("Submitting login credentials...");
    safe_after([this] { clear_captcha_ui(); });
    try {
        auto driver = browser_.require();
        portal::PageAnswer login_answer = pages_.captcha.send_login(*driver, captcha_text);
        // The order matters: once the alert has ended the step, the page must not be read as well,
        // or the freshly reloaded login page would count as a failed login and be loaded a second
        // time.
        if (login_refused_by_alert(pages_.captcha.read_alert(*driver, login_answer)) ||
            go_on_after_login(*driver)) {
            return;
        }
        spdlog::warn("Still on login page, re-attempting captcha...");
        updateStatus("Login failed. Reloading captcha...");
        // No alert refused the password, so it is still in use: resolve returns true at once and
        // the same password is filled in beside a new captcha.
        reload_login_page();
    } catch (const std::exception& e) {
        spdlog::error("Error during captcha submission: {}", e.what());
        updateStatus("Error during login submit. Reloading...");
        // Saved before the reload takes the page away.
        save_page_for_diagnosis("login");
        try {
            reload_login_page();
        } catch (const std::exception&) {
            // The flow stops here with the status above, which the person must see.
            stop_with_status("Error during login submit. Reloading...", true);
        }
    }
}

// True when the portal's alert ended the step. What fails in answering it leaves the step to
// read the page.
bool EWaybillGUI::login_refused_by_alert(flow::CaptchaLogin::Alert alert) {
    if (alert == flow::CaptchaLogin::Alert::none) {
        return false;
    }
    try {
        // Only a refused password is counted; another alert goes straight to the reload. When
        // password_refused returns false the account has been skipped, so the step is over and the
        // login page must not be reloaded for it.
        if (alert == flow::CaptchaLogin::Alert::password_refused && !password_refused()) {
            return true;
        }
        pauser_->pause(2);
        // After a refused password this ends at the password panel, because Passwords has dropped
        // it; after another alert the kept password is filled in again and a new captcha is shown.
        reload_login_page();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// True when the account goes on: the person types the next password.
bool EWaybillGUI::password_refused() {
    const auto after = passwords_.refused(accounts_.current().username, accounts_.several());
    if (after == flow::Passwords::AfterRefusal::skip_account) {
        // The 5 in this text repeats the limit in Passwords::refused; change both together.
        skip_account("the portal refused the password 5 times");
        return false;
    }
    return true;
}

// The page an accepted login reached: two-factor, OTP or logged in. False when the login page
// is still there.
bool EWaybillGUI::go_on_after_login(webdriver::Browser& driver) {
    // May run twice in one login, at the two-factor page and again below. The second call stores
    // nothing, because store_accepted drops its remember flag on the first.
    const auto store_password = [this] {
        passwords_.store_accepted(accounts_.current().username, browser_.addresses().home);
    };
    std::string address = platform::ascii_lower(driver.current_url());
    if (portal::is_two_factor_address(address)) {
        store_password();
        handle_mandatory_2fa();
        // Passing the two-factor page may have moved the browser, so the decision below needs the
        // new address.
        address = platform::ascii_lower(driver.current_url());
    }
    switch (flow::CaptchaLogin::next_after_login(driver, address)) {
        case flow::NextStep::otp_panel:
            // Reaching the OTP panel already proves the password, so it is stored now, whatever
            // becomes of the OTP.
            store_password();
            updateProgressBar(40);
            safe_after([this] { show_otp_ui(); });
            return true;
        case flow::NextStep::harvest:
            store_password();
            enter_harvest_from(driver, address);
            return true;
        default:
            return false;
    }
}

void EWaybillGUI::submit_otp_code(const std::string& otp_text) {
    updateStatus("Submitting OTP...");
    safe_after([this] { clear_otp_ui(); });
    try {
        auto driver = browser_.require();
        // An empty or all-space OTP skips the sending only when the page is already logged in; on
        // another page it is sent like any other text.
        if (flow::OtpLogin::nothing_to_send(*driver, otp_text)) {
            updateProgressBar(60);
            run_report_download();
            return;
        }
        pages_.otp.send_otp(*driver, otp_text);
        std::string address = platform::ascii_lower(driver->current_url());
        if (portal::is_two_factor_address(address)) {
            handle_mandatory_2fa();
            address = platform::ascii_lower(driver->current_url());
        }
        const flow::NextStep next =
            flow::OtpLogin::next_after_otp(*driver, address, accounts_.several());
        if (next == flow::NextStep::harvest) {
            enter_harvest_from(*driver, address);
            return;
        }
        // Still inside the try, so a failure while going back to the login page also ends in
        // skip_or_stop.
        otp_refused(*driver, next);
    } catch (const std::exception& e) {
        spdlog::error("Error during OTP submission: {}", e.what());
        skip_or_stop("Error during OTP submit.", "its login could not go on", "otp");
    }
}

void EWaybillGUI::otp_refused(webdriver::Browser& driver, flow::NextStep next) {
    updateStatus("OTP Verification Failed! Reloading...");
    pauser_->pause(2);
    if (next == flow::NextStep::account_login) {
        restart_account_login();  // this account's login, not the whole run
        return;
    }
    driver.navigate(browser_.addresses().login);
    start_flow();
}

// A failure is logged and the page saved, but not passed on: the callers read the address again
// and let the page decide.
void EWaybillGUI::handle_mandatory_2fa() {
    try {
        pages_.two_factor.pass(*browser_.require());
    } catch (const std::exception& e) {
        spdlog::error("Error handling mandatory 2FA: {}", e.what());
        save_page_for_diagnosis("twofactor");
    }
}

void EWaybillGUI::enter_harvest_from(webdriver::Browser& driver,
                                     const std::string& lowered_address) {
    updateProgressBar(60);
    pages_.menu.leave_reports_page(driver, lowered_address);
    run_report_download();
}

bool EWaybillGUI::resolve_password() {
    if (passwords_.resolve(accounts_.current().username, browser_.addresses().home)) {
        return true;
    }
    // The notice is taken while the closure is being made, not when it runs, so notice_ is emptied
    // on this thread and shown once.
    safe_after([this, notice = passwords_.take_notice()] { show_password_ui(notice); });
    return false;
}

void EWaybillGUI::submit_password(const std::string& typed, bool remember) {
    safe_after([this] { clear_password_ui(); });
    // Must come before the re-entry: without a password in use, resolve could send the person back
    // to the panel.
    passwords_.use_typed(typed, remember);
    start_flow_reenter();
}
