/*
 * Works the portal's login page in steps that the caller strings together: open the page, type the
 * credentials, take the captcha picture, send the login, then sort the answer. The answer object
 * from sending the login is handed on to the alert reading, which takes the alert before the page
 * itself is judged. No element is kept between calls; each method finds its own on the page as it
 * is now.
 */
#include "flow/captcha_login.h"

#include <spdlog/spdlog.h>

#include <chrono>

#include "flow/browser_holder.h"
#include "flow/diagnosis_pages.h"
#include "flow/status_sink.h"
#include "login/captcha_image.h"
#include "platform/ascii_case.h"
#include "portal/login_page.h"
#include "portal/page_answer.h"
#include "portal/page_primitives.h"
#include "portal/pauser.h"
#include "webdriver/browser.h"
#include "webdriver/locator.h"
#include "webdriver/wait.h"

using webdriver::Locator;

namespace flow {

namespace {

bool same_size(const webdriver::Size& a, const webdriver::Size& b) {
    return a.width == b.width && a.height == b.height;
}

}  // namespace

CaptchaLogin::CaptchaLogin(BrowserHolder& browser, portal::Pauser& pauser, StatusSink& status,
                           DiagnosisPages& diagnosis)
    : browser_(browser), pauser_(pauser), status_(status), diagnosis_(diagnosis) {}

void CaptchaLogin::open_login_page() {
    const auto driver = browser_.require();
    driver->navigate(browser_.addresses().login);
    pauser_.settle(3, portal::page_ready(*driver, "the login page"));
}

void CaptchaLogin::fill_form(webdriver::Browser& driver, const std::string& username,
                             const std::string& password) {
    // Only the user name field is waited for; the password field is looked up once, right after
    // it.
    portal::wait_up_to(driver, pauser_, std::chrono::seconds(15))
        .until(webdriver::presence_of_element_located(Locator::id(portal::username_id)));
    const auto user_field = driver.find(Locator::id(portal::username_id));
    const auto password_field = driver.find(Locator::id(portal::password_id));
    portal::safe_fill(driver, pauser_, user_field, username);
    portal::safe_fill(driver, pauser_, password_field, password);
}

QImage CaptchaLogin::capture_captcha(webdriver::Browser& driver) {
    const auto picture = driver.find(Locator::id(portal::captcha_image_id));
    return login::captcha_picture_from_png(driver.screenshot_png(picture));
}

// The size is read before the reload script runs, as it is the mark the new picture is compared
// with.
QImage CaptchaLogin::refresh_captcha(webdriver::Browser& driver) {
    const auto old_picture = driver.find(Locator::id(portal::captcha_image_id));
    const webdriver::Size old_size = driver.size(old_picture);
    driver.execute_script(portal::captcha_reload_script);
    portal::wait_up_to(driver, pauser_, std::chrono::seconds(10))
        .until(webdriver::BoolCondition([old_size](webdriver::Browser& browser) {
            // Found anew at each poll, since a reference held from before the reload could go
            // stale.
            const auto picture = browser.find(Locator::id(portal::captcha_image_id));
            if (!same_size(browser.size(picture), old_size)) {
                return true;
            }
            return browser.execute_script(portal::captcha_complete_script) == true;
        }));
    // A changed size ends the wait above without asking whether the picture has loaded, so that is
    // asked here before the screenshot.
    pauser_.settle(1, {"the captcha", [&driver] {
                           return driver.execute_script(portal::captcha_complete_script) == true;
                       }});
    return capture_captcha(driver);
}

portal::PageAnswer CaptchaLogin::send_login(webdriver::Browser& driver,
                                            const std::string& captcha_text) {
    // An alert still open would make the element commands below fail.
    portal::accept_open_alert(driver);
    const auto captcha_field = driver.find(Locator::id(portal::captcha_input_id));
    // Without this, a leftover "AB" and a typed "CD" would be sent as "ABCD".
    driver.clear(captcha_field);
    // Remembered before the keys go out, so a page saved after a failure in typing already has the
    // text blanked.
    diagnosis_.remember_typed_secret(captcha_text);
    driver.send_keys(captcha_field, captcha_text);
    const auto login_button = driver.find(Locator::id(portal::login_button_id));
    // Made before the click, so that it is the old page whose going is watched.
    portal::PageAnswer login_answer(driver, pauser_);
    driver.click(login_button);
    // Both conditions are needed: just after the click the old page is still ready, and once it
    // has gone the new one may still be loading.
    login_answer.settle(4, "the login", [&] {
        return login_answer.page_gone() && portal::read_page_state(driver).ready;
    });
    return login_answer;
}

CaptchaLogin::Alert CaptchaLogin::read_alert(webdriver::Browser& driver,
                                             portal::PageAnswer& login_answer) {
    try {
        const portal::AlertAnswer alert = login_answer.take_alert();
        if (!alert.text) {
            return Alert::none;
        }
        spdlog::warn("Browser alert detected: {}", *alert.text);
        const std::string lowered = platform::ascii_lower(*alert.text);
        // Tested before "password": an alert "OTP sent, password accepted" is a notice, while
        // "Invalid password" gives password_refused and "Invalid captcha" gives refused.
        if (portal::contains(lowered, "otp") || portal::contains(lowered, "sent")) {
            status_.updateStatus(*alert.text);
            // The notice comes while the OTP page replaces the login page.
            pauser_.settle(1, {"the OTP notice", [&] {
                                   return login_answer.page_gone() &&
                                          portal::read_page_state(driver).ready;
                               }});
            return Alert::none;
        }
        status_.updateStatus("Login failed: " + *alert.text);
        return portal::contains(lowered, "password") ? Alert::password_refused : Alert::refused;
    } catch (const std::exception&) {
        // A failure in the wait after the OTP notice also ends here, and counts as no refusal.
        return Alert::none;
    }
}

// The address must already be in lower case, as it is searched for "otp". The OTP check comes
// first and wins over a page that would also pass as logged in; whatever matches neither check
// means another captcha.
NextStep CaptchaLogin::next_after_login(webdriver::Browser& driver,
                                        const std::string& lowered_address) {
    const bool otp_field_present =
        !driver.find_all(Locator::xpath(portal::otp_field_xpath)).empty();
    if (otp_field_present || portal::contains(lowered_address, "otp")) {
        return NextStep::otp_panel;
    }
    if (portal::is_logged_in_page(driver, lowered_address, portal::LoggedInCheck::after_captcha)) {
        return NextStep::harvest;
    }
    return NextStep::captcha_again;
}

}  // namespace flow
