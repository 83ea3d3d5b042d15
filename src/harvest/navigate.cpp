#include <spdlog/spdlog.h>

#include <exception>

#include "app/ewaybill_gui.h"
#include "harvest/report_menus.h"
#include "portal/page_primitives.h"
#include "webdriver/browser.h"

void EWaybillGUI::navigate_to_page(const std::string& direction) {
    const auto driver = require_session();
    spdlog::info("Navigating to main menu homepage first...");
    try {
        driver->navigate(EWAYBILL_MAINMENU_URL);
        pause(2);
    } catch (const std::exception& error) {
        spdlog::warn("Failed to navigate to mainmenu: {}", error.what());
    }
    try {
        portal::find_and_click(*driver, pauser(), harvest::reports_menu_xpaths(), 5);
        pause(0.2);
        portal::find_and_click(*driver, pauser(), harvest::sub_menu_xpaths(direction), 5);
        pause(0.2);
        portal::find_and_click(*driver, pauser(), harvest::report_link_xpaths(direction), 5);
        pause(0.5);
    } catch (const std::exception&) {
        save_page_for_diagnosis("menu");
        throw;
    }
}
