/*
 * Plays the portal behind a scripted browser: it decides which page to show, tracks how far the
 * session has come, and writes export files. serve() has to come first, as it connects navigation
 * and cookie deletion to the portal. From then on each page's elements carry click handlers that
 * show the next page, from login through the code and two-factor pages to the menu and the
 * reports. A typed address is checked against the session's stage, whereas a page shown by a
 * handler sets the stage. On a report page, Go stores the requested chunk as the grid, and Export
 * writes that chunk to the download directory.
 */
#include "flow_scripted_portal.h"

#include <chrono>
#include <fstream>

#include "harvest/export_page.h"
#include "harvest/output/date_text.h"
#include "harvest/report_menus.h"
#include "platform/ascii_case.h"
#include "portal/login_page.h"
#include "portal/page_primitives.h"

namespace flowtest {

using webdriver::Locator;

namespace {

// Maps page names to paths below the base address. "home" has an empty path and so is the base
// itself. Names beginning with "report:" carry the report family after the colon, and show()
// relies on that form.
const std::map<std::string, std::string>& page_files() {
    static const std::map<std::string, std::string> files = {
        {"home", ""},
        {"login", "Login.aspx"},
        {"otp", "OtpVerification.aspx"},
        {"mandatory2fa", "Mandatory2FA.aspx"},
        {"sms2freg", "SMS2FReg.aspx"},
        {"mainmenu", "mainmenu.aspx"},
        {"welcome", "Welcome.aspx"},
        {"blank", "Blank.aspx"},
        {"report:outward", "Reports/CommonReport.aspx?id=3"},
        {"report:inward", "Reports/CommonReport.aspx?id=1"},
        {"report:others", "Reports/CommonReport.aspx?id=2"},
    };
    return files;
}

Element by_id(const std::string& id) {
    return Element{.name = id, .locators = {Locator::id(id)}};
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    // For " aB3 " the first kept index is 1 and the last is 3, so the length is 3 - 1 + 1 = 3.
    // Text of blanks alone has returned above, since a start of npos would make substr throw.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string cell_html(const std::string& text) {
    std::string html;
    for (const char c : text) {
        html += c == '&'   ? std::string("&amp;")
                : c == '<' ? std::string("&lt;")
                           : std::string(1, c);
    }
    return html;
}

}  // namespace

ScriptedPortal::ScriptedPortal(std::filesystem::path downloads)
    : downloads_(std::move(downloads)) {}

std::string ScriptedPortal::address(const std::string& page) {
    if (page == "elsewhere") {
        return "https://elsewhere.test/news";
    }
    // A name that is not in the table makes at() throw, so a misspelt page in a test does not pass
    // unnoticed.
    return base + page_files().at(page);
}

// The handlers set here keep references to both this portal and the browser, so both must outlive
// their use. The clock functions are passed on only when the test has set them; otherwise the
// browser keeps its own.
void ScriptedPortal::serve(ScriptedBrowser& browser, const std::string& page) {
    if (now) {
        browser.now = now;
    }
    if (spend) {
        browser.spend = spend;
    }
    browser.on_navigate = [this, &browser](const std::string& url) {
        for (const auto& [page, file] : page_files()) {
            if (url == base + file) {
                const auto needed = stage_needed(page);
                // The stage must be equal, not merely far enough: a logged-in session that opens
                // the code page is refused as well. The refused address is noted, and showing the
                // login page then drops the session to anonymous.
                if (needed && *needed != stage_) {
                    refused_addresses.push_back(url);
                    show(browser, "login");
                } else {
                    show(browser, page);
                }
                return true;
            }
        }
        // Addresses must match in full. For any other one the browser shows an empty page under
        // that address, and the stage stays as it is.
        return false;
    };
    // The portal's session lives in its cookie, which only a page of the portal can delete.
    browser.on_delete_cookies = [this, &browser] {
        cookies_deleted_on.push_back(browser.address());
        // Deleting cookies while a foreign page is shown is recorded but leaves the portal's
        // session alive.
        if (browser.address().starts_with(base)) {
            stage_ = Stage::anonymous;
        }
    };
    show(browser, page);
}

std::optional<ScriptedPortal::Stage> ScriptedPortal::stage_needed(const std::string& page) {
    if (page == "otp") {
        return Stage::otp;
    }
    if (page == "mandatory2fa" || page == "sms2freg") {
        return Stage::two_factor;
    }
    if (page == "mainmenu" || page == "welcome" || page.starts_with("report:")) {
        return Stage::logged_in;
    }
    return std::nullopt;  // open to anyone
}

// Showing a page moves the session to the stage that page needs, so a handler logs the user in
// simply by showing the menu. Pages without a stage, such as "blank", leave the session unchanged.
// Checks against the stage therefore belong before this call.
void ScriptedPortal::show(ScriptedBrowser& browser, const std::string& page) {
    if (page == "login") {
        stage_ = Stage::anonymous;  // the login page starts a new session
    } else if (const auto needed = stage_needed(page)) {
        stage_ = *needed;
    }
    if (page == "login") {
        show_login(browser);
    } else if (page == "otp") {
        show_otp(browser);
    } else if (page == "mandatory2fa" || page == "sms2freg") {
        show_two_factor(browser, page);
    } else if (page == "mainmenu" || page == "welcome") {
        show_menu(browser, page);
    } else if (page.starts_with("report:")) {
        // Done here and not in show_report, because answer_go calls that method directly to show
        // the grid it has just stored.
        grid_.reset();  // a report page that is opened anew shows no grid
        show_report(browser, page.substr(7));
    } else {
        browser.show(address(page), {});
    }
}

void ScriptedPortal::show_login(ScriptedBrowser& browser) {
    Element picture = by_id(portal::captcha_image_id);
    picture.size = {160, 50};
    Element login_button = by_id(portal::login_button_id);
    // Set before the list below is built, because the list copies the element and a later change
    // would not reach the page.
    login_button.on_click = [this, &browser] { click_login(browser); };
    browser.show(address("login"), {by_id(portal::username_id), by_id(portal::password_id), picture,
                                    by_id(portal::captcha_input_id), login_button});
}

// The captcha is tested before the password, with outer blanks and letter case ignored, so " aB3 "
// passes for "Ab3". Both failures show a fresh login page with empty fields and then open the
// alert over it.
void ScriptedPortal::click_login(ScriptedBrowser& browser) {
    // Copied, not referenced, since showing the next page destroys the field that holds the text.
    const std::string user = browser.element(portal::username_id).value;
    const std::string typed_captcha = trimmed(browser.element(portal::captcha_input_id).value);
    if (platform::ascii_lower(typed_captcha) != platform::ascii_lower(captcha)) {
        show(browser, "login");
        browser.open_alert("Invalid Captcha");
        return;
    }
    const auto accepted = passwords.find(user);
    // With no passwords set, any user and password are accepted. Once there are some, an unknown
    // user is refused before the iterator is read.
    if (!passwords.empty() && (accepted == passwords.end() ||
                               accepted->second != browser.element(portal::password_id).value)) {
        show(browser, "login");
        browser.open_alert("Invalid Username or Password");
        return;
    }
    user_ = user;
    logins.push_back(user);
    const std::string next = after_login;
    show(browser, next);
    if (!login_alert.empty()) {
        browser.open_alert(login_alert);
    }
}

void ScriptedPortal::show_otp(ScriptedBrowser& browser) {
    Element input{.name = "OtpTxt", .locators = {Locator::xpath(portal::otp_field_xpath)}};
    Element submit{.name = "btnsubmit", .locators = {Locator::xpath(portal::otp_submit_xpath)}};
    if (otp_ids) {
        input.locators.push_back(Locator::id(portal::otp_input_id));
        submit.locators.push_back(Locator::id(portal::otp_submit_id));
    }
    submit.on_click = [this, &browser] {
        const std::string typed = browser.element("OtpTxt").value;
        const auto own = otps.find(user_);
        // A code listed for the logged-in user takes the place of the common one. The comparison
        // is exact, so a blank typed around the code leads to the page for a rejected code.
        show(browser,
             typed == (own != otps.end() ? own->second : otp) ? after_otp : after_rejected_otp);
    };
    browser.show(address("otp"), {input, submit});
}

// The register and yes buttons belong to the "mandatory2fa" page alone, while exit is on both
// pages. Any of them can be left out by name. Register has no handler, so a click on it is logged
// and nothing else happens; yes opens an alert and stays on the page.
void ScriptedPortal::show_two_factor(ScriptedBrowser& browser, const std::string& page) {
    std::vector<Element> buttons;
    if (page == "mandatory2fa" && !missing_buttons.contains("register")) {
        buttons.push_back(
            {.name = "Register", .locators = {Locator::xpath(portal::register_2fa_button_xpath)}});
    }
    if (page == "mandatory2fa" && !missing_buttons.contains("yes")) {
        Element yes{.name = "Yes", .locators = {Locator::xpath(portal::yes_button_xpath)}};
        yes.on_click = [this, &browser] { browser.open_alert(yes_alert); };
        buttons.push_back(yes);
    }
    if (!missing_buttons.contains("exit")) {
        Element exit{.name = "Exit", .locators = {Locator::xpath(portal::exit_button_xpath)}};
        exit.on_click = [this, &browser] { show(browser, after_exit); };
        buttons.push_back(exit);
    }
    browser.show(address(page), buttons);
}

void ScriptedPortal::show_menu(ScriptedBrowser& browser, const std::string& page) {
    if (!menu_present) {
        browser.show(address(page), {});
        return;
    }
    // The entries form a tree that opens by clicks: Reports reveals the two sub-menus, and each of
    // these reveals its own links. Hidden entries can be found but refuse a click, so the program
    // has to open the levels in order. The handlers look entries up by the names given here, so a
    // renamed entry must be renamed there too.
    Element reports{.name = "Reports", .locators = xpaths(harvest::reports_menu_xpaths())};
    reports.locators.push_back(Locator::xpath(portal::reports_text_probe));
    reports.on_click = [&browser] {
        browser.element("My EWB Reports").displayed = true;
        browser.element("Others EWB Reports").displayed = true;
    };
    Element mine{.name = "My EWB Reports",
                 .locators = xpaths(harvest::sub_menu_xpaths("outward")),
                 .displayed = false};
    mine.on_click = [&browser] {
        browser.element("Outward Supplies").displayed = true;
        browser.element("Inward Supplies").displayed = true;
    };
    Element others{.name = "Others EWB Reports",
                   .locators = xpaths(harvest::sub_menu_xpaths("others")),
                   .displayed = false};
    others.on_click = [&browser] { browser.element("Generated by Others").displayed = true; };
    std::vector<Element> elements{reports, mine, others};
    for (const auto& [family, name] : {std::pair{"outward", "Outward Supplies"},
                                       {"inward", "Inward Supplies"},
                                       {"others", "Generated by Others"}}) {
        Element link{.name = name,
                     .locators = xpaths(harvest::report_link_xpaths(family)),
                     .displayed = false};
        // The handler owns a copy of the family's name as a string, as it runs long after this
        // loop has ended.
        link.on_click = [this, &browser, family = std::string(family)] {
            show(browser, "report:" + family);
        };
        elements.push_back(link);
    }
    browser.show(address(page), elements);
}

void ScriptedPortal::show_report(ScriptedBrowser& browser, const std::string& family,
                                 const std::string& from, const std::string& to) {
    Element from_field{
        .name = "from", .locators = {Locator::xpath(harvest::from_date_xpath)}, .value = from};
    Element to_field{
        .name = "to", .locators = {Locator::xpath(harvest::to_date_xpath)}, .value = to};
    Element go{.name = "Go",
               .locators = {Locator::xpath(harvest::go_button_xpaths().front())},
               .covered = buttons_covered};
    go.on_click = [this, &browser, family] { click_go(browser, family); };
    // Reports text of the portal's side menu: a report page counts as logged in.
    Element menu_text{.name = "Reports", .locators = {Locator::xpath(portal::reports_text_probe)}};
    std::vector<Element> elements{menu_text, from_field, to_field, go};
    // The grid is shown only on the report it was requested for. A chunk without records gets the
    // notice in place of the table and no export button.
    if (grid_ && grid_->family == family) {
        elements.push_back(result_element(browser, *grid_));
        if (!no_record_in_page.contains(*grid_)) {
            elements.push_back(export_element(browser));
        }
    }
    browser.show(address("report:" + family), elements);
}

// Go is recorded only while the session is logged in; otherwise it leads to the login page. The
// dates are read from the fields at the moment of the click, and together with the family they
// form the key under which tests plan alerts, delays and empty results.
void ScriptedPortal::click_go(ScriptedBrowser& browser, const std::string& family) {
    if (stage_ != Stage::logged_in) {
        show(browser, "login");
        return;
    }
    const Chunk chunk{family, browser.element("from").value, browser.element("to").value};
    go_clicks.push_back(chunk);
    // Counted from 1 and including this click: with 2 in the set, the second Go is still answered,
    // and the next Go or Export finds the session ended.
    if (end_session_after_go.contains(go_clicks.size())) {
        stage_ = Stage::anonymous;
    }
    std::string alert;
    // Each click on the same chunk uses up one planned alert. An empty text stands for a click
    // without one, so the list "", "Busy" opens its alert on the second click.
    if (auto alerts = go_alerts.find(chunk); alerts != go_alerts.end() && !alerts->second.empty()) {
        alert = alerts->second.front();
        alerts->second.erase(alerts->second.begin());
    }
    const auto chosen = chunk_go_delays.find(chunk);
    const auto delay = chosen != chunk_go_delays.end() ? chosen->second : go_delay;
    if (update_panel) {
        browser.async_post_back = true;
        // The chunk and alert are captured by value, since the answer comes at a later command,
        // after this method has returned. Until then the page stays as it was, with the post-back
        // flag raised.
        browser.later(delay, [this, &browser, chunk, alert] { answer_go(browser, chunk, alert); });
        return;
    }
    // Without an update panel the waiting time passes inside the click, and the new page is there
    // when the click returns.
    browser.spend(delay);
    answer_go(browser, chunk, alert);
}

void ScriptedPortal::answer_go(ScriptedBrowser& browser, const Chunk& chunk,
                               const std::string& alert) {
    grid_ = chunk;
    if (update_panel) {
        // Only the grid and the export button are renewed, so references to the date fields and Go
        // stay valid. The other branch shows the whole page again, and every earlier reference
        // goes stale.
        browser.replace("grid", result_element(browser, chunk));
        if (no_record_in_page.contains(chunk)) {
            browser.remove("Export");
        } else {
            browser.replace("Export", export_element(browser));
        }
        // With a lingering time the flag stays up after the new grid is in place, so a program
        // that waits for the flag waits longer than one that looks for the grid.
        if (post_back_lingers.count() > 0) {
            browser.later(post_back_lingers, [&browser] { browser.async_post_back = false; });
        } else {
            browser.async_post_back = false;
        }
    } else {
        show_report(browser, chunk.family, chunk.from, chunk.to);
    }
    if (!alert.empty()) {
        browser.open_alert(alert);
    }
    // Planned for one use per chunk. In contrast to the alert above, this one is not open yet when
    // Go returns; the next ordinary command runs into it.
    if (const auto met = go_alerts_met_by_a_command.find(chunk);
        met != go_alerts_met_by_a_command.end()) {
        browser.alert_opening_at_next_command = met->second;
        go_alerts_met_by_a_command.erase(met);
    }
}

// Both outcomes bear the name "grid", so that replacing by name swaps a table for the notice and
// back.
Element ScriptedPortal::result_element(ScriptedBrowser& /*browser*/, const Chunk& chunk) {
    if (no_record_in_page.contains(chunk)) {
        return {.name = "grid", .locators = {Locator::xpath(harvest::no_record_xpath)}};
    }
    return {.name = "grid", .locators = {Locator::xpath(harvest::result_table_xpath)}};
}

Element ScriptedPortal::export_element(ScriptedBrowser& browser) {
    Element button{.name = "Export",
                   .locators = {Locator::xpath(harvest::export_button_xpath())},
                   .covered = buttons_covered};
    // The session is checked first, then a handler set by the test takes over completely, and only
    // without one is the stored grid exported. With no grid stored the click has no effect.
    button.on_click = [this, &browser] {
        if (stage_ != Stage::logged_in) {
            show(browser, "login");
            return;
        }
        if (on_export_click) {
            on_export_click(browser);
            return;
        }
        if (grid_) {
            export_chunk(browser, *grid_);
        }
    };
    return button;
}

std::vector<std::string> ScriptedPortal::header() {
    return {"EWB No", "EWB Date", "Party, Name", "Value"};
}

// Builds one row per day from the first to the last date, both included. A chunk from 01/04/2024
// to 03/04/2024 gives three rows, less any listed as empty under a key such as "outward
// 02/04/2024". Dates that cannot be parsed, or a start after the end, give no rows.
std::vector<std::vector<std::string>> ScriptedPortal::rows(const Chunk& chunk,
                                                           const std::string& user) const {
    std::vector<std::vector<std::string>> rows;
    if (header_only.contains(chunk)) {
        return rows;
    }
    const auto first = harvest::parse_date_text(chunk.from);
    const auto last = harvest::parse_date_text(chunk.to);
    if (!first || !last) {
        return rows;
    }
    for (std::chrono::sys_days day{*first}; day <= std::chrono::sys_days{*last};
         day += std::chrono::days(1)) {
        const std::string date = harvest::format_date_text(day);
        if (empty_days.contains(chunk.family + " " + date)) {
            continue;
        }
        // Takes characters 0 to 1 and 3 to 4 of the date text: 05/04/2024 gives "0504". For the
        // outward family, whose name has 7 letters, the number becomes "341005047" and the value
        // "0504,120.50".
        const std::string serial = date.substr(0, 2) + date.substr(3, 2);
        rows.push_back(
            {"3410" + serial + std::to_string(chunk.family.size()), date,
             "Trader \"" + chunk.family + "\" & Sons" + (user.empty() ? "" : " of " + user),
             serial + ",120.50"});
    }
    // Runs last, so the test's own change sees the finished rows. It is skipped for chunks that
    // have a header only or dates that cannot be parsed.
    if (edit_rows) {
        edit_rows(chunk, rows);
    }
    return rows;
}

void ScriptedPortal::export_chunk(ScriptedBrowser& browser, const Chunk& chunk) const {
    // Returns before anything is written, so neither a file nor the on_export call follows the
    // click.
    if (export_never.contains(chunk)) {
        return;
    }
    std::string html = "<html><body><table><tr>";
    for (const auto& title : header()) {
        html += "<th>" + cell_html(title) + "</th>";
    }
    html += "</tr>\r\n";
    for (const auto& row : rows(chunk, rows_name_the_user ? user_ : std::string())) {
        html += "<tr>";
        for (const auto& cell : row) {
            html += "<td>" + cell_html(cell) + "</td>";
        }
        html += "</tr>\r\n";
    }
    html += "</table></body></html>";
    std::filesystem::create_directories(downloads_);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before on_export runs. Binary mode keeps the line ends as written, and an earlier export of
    // the same name is overwritten.
    std::ofstream(downloads_ / "CommonReport.xls", std::ios::binary) << html;
    if (on_export) {
        on_export(browser, chunk);
    }
}

}  // namespace flowtest
