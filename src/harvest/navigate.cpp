/*
 * Walks from the main menu through the Reports menu to the report link of one direction, waiting
 * for the page after each step. An ended session and a failed menu click both leave as exceptions.
 */
#include <spdlog/spdlog.h>

#include <exception>

#include "app/ewaybill_gui.h"
#include "harvest/report_menus.h"
#include "harvest/session_ended.h"
#include "portal/page_answer.h"
#include "portal/page_primitives.h"
#include "portal/pauser.h"
#include "webdriver/browser.h"

void EWaybillGUI::navigate_to_page(const std::string& direction) {
    const auto driver = require_session();
    spdlog::info("Navigating to main menu homepage first...");
    try {
        driver->navigate(EWAYBILL_MAINMENU_URL);
        pauser().settle(2, portal::page_ready(*driver, "the main menu"));
    } catch (const std::exception& error) {
        // Not fatal here: the login check and the clicks below run on whatever page the browser
        // shows.
        spdlog::warn("Failed to navigate to mainmenu: {}", error.what());
    }
    // The portal shows its login page in place of the menu of a session it has ended.
    if (portal::is_login_page(*driver)) {
        throw harvest::SessionEnded{};
    }
    try {
        portal::find_and_click(*driver, pauser(), harvest::reports_menu_xpaths(), 5);
        pauser().settle(0.2, portal::page_ready(*driver, "the Reports menu"));
        portal::find_and_click(*driver, pauser(), harvest::sub_menu_xpaths(direction), 5);
        pauser().settle(0.2, portal::page_ready(*driver, "the report menu"));
        portal::find_and_click(*driver, pauser(), harvest::report_link_xpaths(direction), 5);
        pauser().settle(0.5, portal::page_ready(*driver, "the report link"));
    } catch (const std::exception&) {
        // Saved before the rethrow, while the browser is still where the click or wait failed; the
        // caller gets the original exception.
        save_page_for_diagnosis("menu");
        throw;
    }
}
