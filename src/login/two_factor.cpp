/*
 * Clicks through the portal page that asks for two-factor registration, on one of two paths chosen
 * by the page address. The SMS page needs an open alert accepted and Exit pressed; any other page
 * goes through Register for 2FA, Yes, an alert and Exit. press does each click with its waits and
 * throws on failure. The handler catches that step by step, so a failed button is logged, the page
 * is saved and the remaining steps are still tried.
 */
#include <spdlog/spdlog.h>

#include <chrono>

#include "app/ewaybill_gui.h"
#include "login/login_page.h"
#include "platform/ascii_case.h"
#include "portal/page_answer.h"
#include "portal/page_primitives.h"
#include "portal/pauser.h"
#include "webdriver/browser.h"
#include "webdriver/locator.h"
#include "webdriver/wait.h"

namespace {

// Accepts an open alert, if any; never fails.
void dismiss_alert_if_present(webdriver::Browser& driver, portal::Pauser& pauser) {
    // Also called from catch blocks, where an exception let out of here would skip the logging and
    // the saving of the page.
    try {
        const portal::AlertAnswer alert = portal::accept_open_alert(driver);
        if (alert.text) {
            spdlog::info("Accepted browser alert: {}", *alert.text);
            pauser.settle(1.5, portal::page_ready(driver, "the alert"));
        }
    } catch (const std::exception&) {
    }
}

// Throws when the button is not clickable within 5 s or the click fails.
void press(webdriver::Browser& driver, portal::Pauser& pauser, const char* xpath,
           const char* clicked_record) {
    const auto button =
        portal::wait_up_to(driver, pauser, std::chrono::seconds(5))
            .until(webdriver::element_to_be_clickable(webdriver::Locator::xpath(xpath)));
    // WebDriver clicks at the element's place on the screen, so the page is scrolled and given
    // time to settle before the click.
    driver.execute_script(portal::scroll_into_view_script,
                          nlohmann::json::array({webdriver::Browser::element_arg(button)}));
    pauser.settle(1, portal::clickable(driver, button, "the button"));
    portal::PageAnswer answer(driver, pauser);
    driver.click(button);
    spdlog::info("{}", clicked_record);
    // A click that loads a page returns once it has loaded, and one that runs a script has run
    // it; what may still be under way is an asynchronous post-back.
    answer.settle(4, "the button", [&] { return portal::read_page_state(driver).ready; });
}

}  // namespace

void EWaybillGUI::handle_mandatory_2fa() {
    try {
        auto driver = require_session();
        // Lowered so that the lower-case fragment below matches whatever case the address is
        // written in.
        const std::string address = platform::ascii_lower(driver->current_url());

        if (login::contains(address, "sms2freg")) {
            updateStatus("Bypassing 2FA Registration (SMS)...");
            spdlog::info("SMS 2FA page detected. Clicking Exit...");
            dismiss_alert_if_present(*driver, pauser());
            try {
                press(*driver, pauser(), login::exit_button_xpath, "Clicked 'Exit'");
            } catch (const std::exception& e) {
                // An open alert can make other browser commands fail, so it is accepted before the
                // page is saved.
                dismiss_alert_if_present(*driver, pauser());
                spdlog::warn("Could not click 'Exit' on SMS 2FA page: {}", e.what());
                save_page_for_diagnosis("twofactor");
            }
            // Leaves even when Exit failed: the buttons of the longer path are not tried for this
            // address.
            return;
        }

        updateStatus("Bypassing 2FA Registration...");
        spdlog::info("Mandatory 2FA page detected. Handling bypass...");
        // Each click has its own try, so Yes and Exit are still attempted when this one fails.
        try {
            press(*driver, pauser(), login::register_2fa_button_xpath,
                  "Clicked 'Register for 2FA'");
        } catch (const std::exception& e) {
            spdlog::warn("Could not click 'Register for 2FA': {}", e.what());
            save_page_for_diagnosis("twofactor");
        }
        try {
            press(*driver, pauser(), login::yes_button_xpath, "Clicked 'Yes'");
        } catch (const std::exception& e) {
            spdlog::warn("Could not click 'Yes': {}", e.what());
            save_page_for_diagnosis("twofactor");
        }
        // An alert still open here would get in the way of finding and clicking Exit.
        dismiss_alert_if_present(*driver, pauser());
        try {
            press(*driver, pauser(), login::exit_button_xpath, "Clicked 'Exit'");
        } catch (const std::exception& e) {
            dismiss_alert_if_present(*driver, pauser());
            spdlog::warn("Could not click 'Exit': {}", e.what());
            save_page_for_diagnosis("twofactor");
        }
    } catch (const std::exception& e) {
        // Takes what the inner handlers do not cover, such as a failure to get the session or to
        // read its address.
        spdlog::error("Error handling mandatory 2FA: {}", e.what());
        save_page_for_diagnosis("twofactor");
    }
}
