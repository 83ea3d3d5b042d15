#include "flow/two_factor.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <functional>

#include "flow/diagnosis_pages.h"
#include "flow/status_sink.h"
#include "platform/ascii_case.h"
#include "portal/login_page.h"
#include "portal/page_answer.h"
#include "portal/page_primitives.h"
#include "portal/pauser.h"
#include "webdriver/browser.h"
#include "webdriver/errors.h"
#include "webdriver/locator.h"
#include "webdriver/wait.h"

namespace flow {

using webdriver::Browser;
using webdriver::ElementRef;

namespace {

// A button of the two-factor pages. Its press is answered by a page that has gone or an alert,
// or by what `answered` finds on the page that stays.
struct Button {
    const char* xpath;
    const char* clicked_record;
    std::function<bool(Browser&, const ElementRef& pressed)> answered;
};

bool shows_clickable(Browser& driver, const char* xpath) {
    const auto matches = driver.find_all(webdriver::Locator::xpath(xpath));
    return !matches.empty() && driver.is_displayed(matches.front()) &&
           driver.is_enabled(matches.front());
}

bool no_longer_shown(Browser& driver, const ElementRef& element) {
    try {
        return !driver.is_displayed(element);
    } catch (const webdriver::StaleElementReference&) {
        return true;
    } catch (const webdriver::NoSuchElement&) {
        return true;  // newer drivers' word for an element of a document that has gone
    }
}

// Accepts an open alert, if any; never fails.
void dismiss_alert_if_present(Browser& driver, portal::Pauser& pauser) {
    try {
        const portal::AlertAnswer alert = portal::accept_open_alert(driver);
        if (alert.text) {
            spdlog::info("Accepted browser alert: {}", *alert.text);
            pauser.settle(1.5, portal::page_ready(driver, "the alert"));
        }
    } catch (const std::exception&) {
    }
}

// Register opens the question that Yes answers; Yes closes it; Exit leaves the page.
const Button register_button{portal::register_2fa_button_xpath, "Clicked 'Register for 2FA'",
                             [](Browser& driver, const ElementRef&) {
                                 return shows_clickable(driver, portal::yes_button_xpath);
                             }};
const Button yes_button{portal::yes_button_xpath, "Clicked 'Yes'", &no_longer_shown};
const Button exit_button{portal::exit_button_xpath, "Clicked 'Exit'", nullptr};

// Throws when the button is not clickable within 5 s, the click fails or the page does not
// answer it.
void press(Browser& driver, portal::Pauser& pauser, const Button& button) {
    const auto element =
        portal::wait_up_to(driver, pauser, std::chrono::seconds(5))
            .until(webdriver::element_to_be_clickable(webdriver::Locator::xpath(button.xpath)));
    driver.execute_script(portal::scroll_into_view_script,
                          nlohmann::json::array({Browser::element_arg(element)}));
    pauser.settle(1, portal::clickable(driver, element, "the button"));
    portal::PageAnswer answer(driver, pauser);
    driver.click(element);
    spdlog::info("{}", button.clicked_record);
    // A page that is still loading may show the old page's answer: wait for the old one to go.
    answer.settle(4, "the button", [&] {
        return (answer.page_gone() || (button.answered && button.answered(driver, element))) &&
               portal::read_page_state(driver).ready;
    });
}

// A press that fails leaves a WARNING ("{warning}: {error}") and the page, and the step goes on.
void press_or_warn(Browser& driver, portal::Pauser& pauser, DiagnosisPages& diagnosis,
                   const Button& button, const char* warning, bool alert_check_on_failure) {
    try {
        press(driver, pauser, button);
    } catch (const std::exception& e) {
        if (alert_check_on_failure) {
            dismiss_alert_if_present(driver, pauser);
        }
        spdlog::warn("{}: {}", warning, e.what());
        diagnosis.save("twofactor");
    }
}

}  // namespace

TwoFactor::TwoFactor(portal::Pauser& pauser, StatusSink& status, DiagnosisPages& diagnosis)
    : pauser_(pauser), status_(status), diagnosis_(diagnosis) {}

void TwoFactor::pass_sms_registration(Browser& driver) {
    status_.updateStatus("Bypassing 2FA Registration (SMS)...");
    spdlog::info("SMS 2FA page detected. Clicking Exit...");
    dismiss_alert_if_present(driver, pauser_);
    press_or_warn(driver, pauser_, diagnosis_, exit_button,
                  "Could not click 'Exit' on SMS 2FA page", true);
}

void TwoFactor::pass_mandatory_registration(Browser& driver) {
    status_.updateStatus("Bypassing 2FA Registration...");
    spdlog::info("Mandatory 2FA page detected. Handling bypass...");
    press_or_warn(driver, pauser_, diagnosis_, register_button,
                  "Could not click 'Register for 2FA'", false);
    press_or_warn(driver, pauser_, diagnosis_, yes_button, "Could not click 'Yes'", false);
    dismiss_alert_if_present(driver, pauser_);
    press_or_warn(driver, pauser_, diagnosis_, exit_button, "Could not click 'Exit'", true);
}

void TwoFactor::pass(Browser& driver) {
    const std::string address = platform::ascii_lower(driver.current_url());
    // The SMS test comes first: an address with both tokens is the SMS page.
    if (portal::contains(address, "sms2freg")) {
        pass_sms_registration(driver);
    } else {
        pass_mandatory_registration(driver);
    }
}

}  // namespace flow
