#include "flow/otp_login.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <optional>

#include "flow/diagnosis_pages.h"
#include "portal/login_page.h"
#include "portal/page_answer.h"
#include "portal/page_primitives.h"
#include "portal/pauser.h"
#include "webdriver/browser.h"
#include "webdriver/errors.h"
#include "webdriver/locator.h"

using webdriver::Locator;

namespace flow {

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

// Types the OTP and clicks Submit; the answer is the page's, taken before the click.
portal::PageAnswer fill_and_click(webdriver::Browser& driver, portal::Pauser& pauser,
                                  const std::string& otp_text) {
    const auto otp_field =
        find_by_id_or_xpath(driver, portal::otp_input_id, portal::otp_field_xpath);
    driver.clear(otp_field);
    driver.send_keys(otp_field, otp_text);
    const auto submit =
        find_by_id_or_xpath(driver, portal::otp_submit_id, portal::otp_submit_xpath);
    portal::PageAnswer otp_answer(driver, pauser);
    driver.click(submit);
    return otp_answer;
}

}  // namespace

OtpLogin::OtpLogin(portal::Pauser& pauser, DiagnosisPages& diagnosis)
    : pauser_(pauser), diagnosis_(diagnosis) {}

bool OtpLogin::nothing_to_send(webdriver::Browser& driver, const std::string& otp_text) {
    return is_blank(otp_text) &&
           portal::is_logged_in_page(driver, portal::LoggedInCheck::blank_otp);
}

void OtpLogin::send_otp(webdriver::Browser& driver, const std::string& otp_text) {
    diagnosis_.remember_typed_secret(otp_text);
    // The OTP page may still be replacing itself after its notice: a field or button of the
    // page before is found again on the new one. A stale element was never clicked.
    constexpr int tries = 3;
    std::optional<portal::PageAnswer> otp_answer;
    for (int n = 1; !otp_answer; ++n) {
        try {
            otp_answer.emplace(fill_and_click(driver, pauser_, otp_text));
        } catch (const webdriver::StaleElementReference&) {
            if (n == tries) {
                throw;
            }
        }
    }
    otp_answer->settle(5, "the OTP", [&] {
        return otp_answer->page_gone() && portal::read_page_state(driver).ready;
    });
}

NextStep OtpLogin::next_after_otp(webdriver::Browser& driver, const std::string& lowered_address,
                                  bool several_accounts) {
    if (portal::is_logged_in_page(driver, lowered_address, portal::LoggedInCheck::after_otp)) {
        return NextStep::harvest;
    }
    return several_accounts ? NextStep::account_login : NextStep::whole_run;
}

}  // namespace flow
