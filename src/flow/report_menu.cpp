#include "flow/report_menu.h"

#include <spdlog/spdlog.h>

#include <exception>

#include "flow/browser_holder.h"
#include "flow/diagnosis_pages.h"
#include "harvest/report_menus.h"
#include "harvest/session_ended.h"
#include "portal/login_page.h"
#include "portal/page_answer.h"
#include "portal/page_primitives.h"
#include "portal/pauser.h"
#include "webdriver/browser.h"
#include "webdriver/errors.h"

namespace flow {

ReportMenu::ReportMenu(BrowserHolder& browser, portal::Pauser& pauser, DiagnosisPages& diagnosis)
    : browser_(browser), pauser_(pauser), diagnosis_(diagnosis) {}

namespace {

// A dialog left open would be met, and only dismissed, by the next command. True when there
// was one.
bool accept_alert_in_the_way(webdriver::Browser& driver) {
    const portal::AlertAnswer alert = portal::accept_open_alert(driver);
    if (alert.text) {
        spdlog::warn("Accepted an alert left open: {}", *alert.text);
    }
    return alert.text.has_value();
}

}  // namespace

void ReportMenu::open_report_page(const std::string& direction) {
    const auto driver = browser_.require();
    for (int walk = 1;; ++walk) {
        try {
            walk_to_report_page(*driver, direction);
            return;
        } catch (const harvest::SessionEnded&) {
            throw;
        } catch (const std::exception& error) {
            // A gone browser will not come back; a dialog or a slow page may be gone now.
            if (walk >= menu_walks || portal::is_unreachable_browser(error.what())) {
                diagnosis_.save("menu");
                throw;
            }
            spdlog::warn("Could not open the {} report page (try {}): {}", direction, walk,
                         error.what());
        }
    }
}

void ReportMenu::walk_to_report_page(webdriver::Browser& driver, const std::string& direction) {
    accept_alert_in_the_way(driver);
    spdlog::info("Navigating to main menu homepage first...");
    open_main_menu(driver);
    // The portal shows its login page in place of the menu of a session it has ended.
    if (portal::is_login_page(driver)) {
        throw harvest::SessionEnded{};
    }
    portal::find_and_click(driver, pauser_, harvest::reports_menu_xpaths(), 5);
    pauser_.settle(0.2, portal::page_ready(driver, "the Reports menu"));
    portal::find_and_click(driver, pauser_, harvest::sub_menu_xpaths(direction), 5);
    pauser_.settle(0.2, portal::page_ready(driver, "the report menu"));
    portal::find_and_click(driver, pauser_, harvest::report_link_xpaths(direction), 5);
    pauser_.settle(0.5, portal::page_ready(driver, "the report link"));
}

// A navigation that an alert got in the way of is made again once the alert is accepted.
void ReportMenu::open_main_menu(webdriver::Browser& driver) {
    for (int go = 1;; ++go) {
        try {
            driver.navigate(browser_.addresses().mainmenu);
            pauser_.settle(2, portal::page_ready(driver, "the main menu"));
            return;
        } catch (const std::exception& error) {
            spdlog::warn("Failed to navigate to mainmenu: {}", error.what());
            const bool alert_in_the_way =
                accept_alert_in_the_way(driver) ||
                dynamic_cast<const webdriver::UnexpectedAlertOpen*>(&error) != nullptr;
            if (go > 1 || !alert_in_the_way) {
                return;  // the menu clicks are still tried on the page that is open
            }
        }
    }
}

void ReportMenu::leave_reports_page(webdriver::Browser& driver,
                                    const std::string& lowered_address) {
    if (!portal::contains(lowered_address, "reports")) {
        return;
    }
    spdlog::info("Currently on a reports page, navigating to main menu first...");
    try {
        driver.navigate(browser_.addresses().mainmenu);
        pauser_.settle(2, portal::page_ready(driver, "the main menu"));
    } catch (const std::exception& error) {
        spdlog::warn("Failed to navigate to mainmenu: {}", error.what());
    }
}

}  // namespace flow
