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

namespace flow {

ReportMenu::ReportMenu(BrowserHolder& browser, portal::Pauser& pauser, DiagnosisPages& diagnosis)
    : browser_(browser), pauser_(pauser), diagnosis_(diagnosis) {}

void ReportMenu::open_report_page(const std::string& direction) {
    const auto driver = browser_.require();
    spdlog::info("Navigating to main menu homepage first...");
    try {
        driver->navigate(browser_.addresses().mainmenu);
        pauser_.settle(2, portal::page_ready(*driver, "the main menu"));
    } catch (const std::exception& error) {
        spdlog::warn("Failed to navigate to mainmenu: {}", error.what());
    }
    // The portal shows its login page in place of the menu of a session it has ended.
    if (portal::is_login_page(*driver)) {
        throw harvest::SessionEnded{};
    }
    try {
        portal::find_and_click(*driver, pauser_, harvest::reports_menu_xpaths(), 5);
        pauser_.settle(0.2, portal::page_ready(*driver, "the Reports menu"));
        portal::find_and_click(*driver, pauser_, harvest::sub_menu_xpaths(direction), 5);
        pauser_.settle(0.2, portal::page_ready(*driver, "the report menu"));
        portal::find_and_click(*driver, pauser_, harvest::report_link_xpaths(direction), 5);
        pauser_.settle(0.5, portal::page_ready(*driver, "the report link"));
    } catch (const std::exception&) {
        diagnosis_.save("menu");
        throw;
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
