#pragma once

#include <optional>
#include <string>

#include "report_data.h"
#include "scenario.h"

namespace portal_sim {

// The portal's pages, shaped like the ASP.NET WebForms site: ids, menus and
// alerts where a browser-driving client looks for them. No page but the main
// menu and the report pages carries the word "Reports" in any text. Each body
// names its page in data-portal-sim-page ("home", "login", "otp", "mandatory2fa",
// "sms2freg", "mainmenu", "report") and, once loaded, holds its viewport's size
// in device pixels in data-viewport ("WIDTHxHEIGHT").

std::string home_page();
std::string login_page(const std::string& alert);
std::string otp_page(bool sent_alert, const std::string& error);
std::string mandatory_2fa_page();
std::string sms_2fa_page();
// `echo`: what the session typed to log in, shown back on the page; empty shows nothing.
std::string main_menu_page(const Scenario& scenario, const std::string& user,
                           const std::string& echo = {});

struct ReportView {
    Family family = Family::outward;
    std::string from_text;
    std::string to_text;
    std::optional<ReportTable> grid;  // shown after a good Go
    std::string view_state;
    std::string alert;
    std::string echo;           // as for the main menu
    bool update_panel = false;  // Go posts asynchronously and replaces the result area only
};
std::string report_page(const ReportView& view);

// The report page's div around the Export button and the grid, in both kinds of page.
inline constexpr const char* result_area_id = "ctl00_ContentPlaceHolder1_UpdatePanel1";
// What the result area holds for this view.
std::string result_area(const ReportView& view);
// The answer to an asynchronous Go: {"area", "view_state", "alert"}, as JSON text.
std::string async_go_answer(const ReportView& view);

std::string alert_script(const std::string& message);

}  // namespace portal_sim
