/*
 * Takes the login from empty fields to the page that follows an accepted password and captcha.
 * start_flow_reenter fills the fields, then load_and_show_captcha takes the picture and schedules
 * the panel. The person's text comes back through submit_captcha_code, which sends it and looks
 * first at the alert, then at the page reached. If that is still the login page, reload_login_page
 * leads back to the start. The methods wait on the browser, so panel work goes through safe_after,
 * and the latest picture is kept in _captcha_tk under captcha_image_mutex.
 */
#include <spdlog/spdlog.h>

#include <chrono>

#include "app/ewaybill_gui.h"
#include "login/captcha_image.h"
#include "login/login_page.h"
#include "platform/ascii_case.h"
#include "portal/page_answer.h"
#include "portal/page_primitives.h"
#include "portal/pauser.h"
#include "webdriver/browser.h"
#include "webdriver/locator.h"
#include "webdriver/wait.h"

using webdriver::Locator;

namespace {

QImage capture_captcha(webdriver::Browser& driver) {
    // Takes the element as the browser shows it, so the picture is the captcha now on the page and
    // is not requested a second time.
    const auto picture = driver.find(Locator::id(login::captcha_image_id));
    return login::captcha_picture_from_png(driver.screenshot_png(picture));
}

bool same_size(const webdriver::Size& a, const webdriver::Size& b) {
    return a.width == b.width && a.height == b.height;
}

}  // namespace

void EWaybillGUI::start_flow_reenter() {
    try {
        auto driver = require_session();
        // The panel's Submit comes back here with the password.
        if (!resolve_password()) {
            return;
        }
        portal::wait_up_to(*driver, pauser(), std::chrono::seconds(15))
            .until(webdriver::presence_of_element_located(Locator::id(login::username_id)));
        const auto user_field = driver->find(Locator::id(login::username_id));
        const auto password_field = driver->find(Locator::id(login::password_id));
        portal::safe_fill(*driver, pauser(), user_field, username);
        portal::safe_fill(*driver, pauser(), password_field, password);
    } catch (const std::exception& e) {
        spdlog::error("Re-fill failed: {}", e.what());
        skip_or_stop("Failed to reload login inputs.", "the login page could not be read", "login");
        // Without this return the panel would ask for the captcha of a form that was not filled.
        return;
    }
    load_and_show_captcha();
}

void EWaybillGUI::load_and_show_captcha() {
    try {
        auto driver = require_session();
        QImage picture = capture_captcha(*driver);
        {
            // The lock covers just the assignment; the lambda below carries its own copy, so it
            // needs no lock when it runs.
            std::lock_guard lock(captcha_image_mutex);
            _captcha_tk = picture;
        }
        safe_after([this, picture] { show_captcha_ui(picture); });
    } catch (const std::exception& e) {
        spdlog::error("Failed to load captcha image: {}", e.what());
        skip_or_stop("Failed to get captcha from page.", "the captcha could not be read",
                     "captcha");
    }
}

void EWaybillGUI::refresh_captcha() {
    updateStatus("Refreshing captcha...");
    try {
        auto driver = require_session();
        const auto old_picture = driver->find(Locator::id(login::captcha_image_id));
        // Read before the reload script runs, since the wait below compares against it.
        const webdriver::Size old_size = driver->size(old_picture);
        driver->execute_script(login::captcha_reload_script);
        portal::wait_up_to(*driver, pauser(), std::chrono::seconds(10))
            .until(webdriver::BoolCondition([old_size](webdriver::Browser& browser) {
                // Looked up again at each poll, because a reference to an element that the reload
                // replaced would be stale. A new size ends the wait at once; if it stays the same,
                // say 150x50 before and after, the complete script decides.
                const auto picture = browser.find(Locator::id(login::captcha_image_id));
                if (!same_size(browser.size(picture), old_size)) {
                    return true;
                }
                return browser.execute_script(login::captcha_complete_script) == true;
            }));
        pauser().settle(1, {"the captcha", [&driver] {
                                return driver->execute_script(login::captcha_complete_script) ==
                                       true;
                            }});
        QImage picture = capture_captcha(*driver);
        {
            std::lock_guard lock(captcha_image_mutex);
            _captcha_tk = std::move(picture);
        }
        safe_after([this] { _update_captcha_image(); });
        updateStatus("Captcha refreshed. Please enter the captcha...");
    } catch (const std::exception& e) {
        // Unlike load_and_show_captcha, a failure here does not call skip_or_stop; if the capture
        // fails, _captcha_tk keeps the earlier picture.
        spdlog::error("Failed to refresh captcha: {}", e.what());
        updateStatus("Failed to refresh captcha.");
        save_page_for_diagnosis("captcha");
    }
}

// Exceptions from the session lookup, the navigation or the settling go to the caller, while
// start_flow_reenter handles its own.
void EWaybillGUI::reload_login_page() {
    const auto driver = require_session();
    driver->navigate(EWAYBILL_LOGIN_URL);
    pauser().settle(3, portal::page_ready(*driver, "the login page"));
    start_flow_reenter();
}

namespace {

// Types the captcha and clicks Login; waits until the portal has answered.
portal::PageAnswer send_login(EWaybillGUI& app, webdriver::Browser& driver,
                              const std::string& captcha_text) {
    // WebDriver commands fail while an alert is open, so a leftover one is accepted before the
    // fields are touched.
    portal::accept_open_alert(driver);
    const auto captcha_field = driver.find(Locator::id(login::captcha_input_id));
    driver.clear(captcha_field);
    app.remember_typed_secret(captcha_text);
    driver.send_keys(captcha_field, captcha_text);
    const auto login_button = driver.find(Locator::id(login::login_button_id));
    // Built before the click, because page_gone() is asked about the page that the click leaves.
    portal::PageAnswer login_answer(driver, app.pauser());
    driver.click(login_button);
    // Readiness alone could be that of the old login page, so it counts only once that page is
    // gone.
    login_answer.settle(4, "the login", [&] {
        return login_answer.page_gone() && portal::read_page_state(driver).ready;
    });
    return login_answer;
}

// The portal's alert after the login, if any; true when it refused the login and the step is
// over. Reading it must not end the step.
bool login_refused_by_alert(EWaybillGUI& app, webdriver::Browser& driver,
                            portal::PageAnswer& login_answer) {
    try {
        const portal::AlertAnswer alert = login_answer.take_alert();
        if (!alert.text) {
            return false;
        }
        spdlog::warn("Browser alert detected: {}", *alert.text);
        const std::string lowered = platform::ascii_lower(*alert.text);
        // A notice, not a refusal: "OTP sent to your mobile" is lowered, matches "otp", and the
        // false returned below lets go_on_after_login look for the OTP field. This test comes
        // before the one for "password", so a text with both words counts as a notice.
        if (login::contains(lowered, "otp") || login::contains(lowered, "sent")) {
            app.updateStatus(*alert.text);
            // The notice comes while the OTP page replaces the login page.
            app.pauser().settle(1, {"the OTP notice", [&] {
                                        return login_answer.page_gone() &&
                                               portal::read_page_state(driver).ready;
                                    }});
            return false;
        }
        app.updateStatus("Login failed: " + *alert.text);
        // "Invalid Password" asks password_refused(); when that gives false the step ends here
        // without a reload. When it gives true, or for a text such as "Invalid Captcha", the login
        // page is loaded again after a pause.
        if (login::contains(lowered, "password") && !app.password_refused()) {
            return true;
        }
        app.pause(2);
        app.reload_login_page();
        return true;
    } catch (const std::exception&) {
        // An exception from the reload above lands here too, and submit_captcha_code then judges
        // the login by the page itself.
        return false;
    }
}

// The page an accepted login reached: two-factor, OTP or logged in. False when the login page
// is still there.
bool go_on_after_login(EWaybillGUI& app, webdriver::Browser& driver) {
    std::string address = platform::ascii_lower(driver.current_url());
    if (login::is_two_factor_address(address)) {
        app.store_accepted_password();
        app.handle_mandatory_2fa();
        // Read again, since the two-factor step may have led to another page and the checks below
        // need the current address.
        address = platform::ascii_lower(driver.current_url());
    }
    // Uses find_all because an absent field is a normal case here and gives an empty list instead
    // of an exception.
    const bool otp_field_present = !driver.find_all(Locator::xpath(login::otp_field_xpath)).empty();
    if (otp_field_present || login::contains(address, "otp")) {
        app.store_accepted_password();
        app.updateProgressBar(40);
        app.safe_after([&app] { app.show_otp_ui(); });
        return true;
    }
    if (portal::is_logged_in_page(driver, address, portal::LoggedInCheck::after_captcha)) {
        app.store_accepted_password();
        app.enter_harvest_from(driver, address);
        return true;
    }
    return false;
}

}  // namespace

void EWaybillGUI::submit_captcha_code(const std::string& captcha_text) {
    updateStatus("Submitting login credentials...");
    safe_after([this] { clear_captcha_ui(); });
    try {
        auto driver = require_session();
        portal::PageAnswer login_answer = send_login(*this, *driver, captcha_text);
        // The order matters: an alert still open would block the page reads in go_on_after_login,
        // which runs only if the alert did not end the step.
        if (login_refused_by_alert(*this, *driver, login_answer) ||
            go_on_after_login(*this, *driver)) {
            return;
        }
        spdlog::warn("Still on login page, re-attempting captcha...");
        updateStatus("Login failed. Reloading captcha...");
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
