#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "flow_scripted_browser.h"

// The portal's pages as the flow meets them, on a scripted browser: the home and login
// pages, the OTP and two-factor pages, the main menu with its three levels and a report
// page per family whose Go and Export answer as a case says. Element locators are the
// program's own, so a page finds what the program looks for.
namespace flowtest {

struct Chunk {
    std::string family, from, to;
    auto operator<=>(const Chunk&) const = default;
};

class ScriptedPortal {
  public:
    // Exports land in `downloads`, as Chromium saves them.
    explicit ScriptedPortal(std::filesystem::path downloads);

    static constexpr const char* base = "https://portal.test/";
    // The address of a page: "home", "login", "otp", "mandatory2fa", "sms2freg",
    // "mainmenu", "welcome" (a Reports text, no address token), "blank", or
    // "report:FAMILY"; "elsewhere" is a page of another site.
    static std::string address(const std::string& page);

    // The test's clock, handed to every browser served.
    std::function<std::chrono::milliseconds()> now;
    std::function<void(std::chrono::milliseconds)> spend;

    // Answers the browser's navigations with these pages, and shows `page` now.
    void serve(ScriptedBrowser& browser, const std::string& page = "blank");
    // Shows `page` with the login it needs, as a session that got there would hold. A
    // navigation, unlike this, shows the login page in place of a page the session may not see.
    void show(ScriptedBrowser& browser, const std::string& page);

    // --- what the portal answers ---
    // The captcha the login page shows, taken trimmed and in any case; another answers the
    // alert "Invalid Captcha" on a new login page.
    std::string captcha = "x7Kq";
    std::string login_alert;  // opened by the login click; empty: none
    // The passwords it accepts by user name; empty: any login. A refused one answers the
    // alert "Invalid Username or Password" on a new login page.
    std::map<std::string, std::string> passwords;
    // OTPs by user name, in place of `otp`.
    std::map<std::string, std::string> otps;
    // The export's rows name the user logged in, so accounts' rows differ.
    bool rows_name_the_user = false;
    std::vector<std::string> logins;  // every accepted login's user name
    std::string after_login = "otp";  // the page the login click leaves
    bool otp_ids = true;              // "OtpTxt" and "btnsubmit" carry their ids
    std::string otp = "246810";       // the OTP it accepts
    std::string after_otp = "mainmenu";
    std::string after_rejected_otp = "otp";
    std::string after_exit = "mainmenu";    // the two-factor pages' Exit
    std::set<std::string> missing_buttons;  // "register", "yes", "exit"
    std::string yes_alert = "You have opted out of 2FA registration";
    bool menu_present = true;
    // Go and Export lie under a fixed header when a script scrolls them into view.
    bool buttons_covered = false;
    // Alerts after successive Go clicks of a chunk (empty text: none); then no alert.
    std::map<Chunk, std::vector<std::string>> go_alerts;
    // An alert that a chunk's first Go opens as the program's next command begins, which the
    // driver reports to that command and leaves open.
    std::map<Chunk, std::string> go_alerts_met_by_a_command;
    // How long Go takes to answer, for every Go and for chosen chunks. A whole-page answer holds
    // the click until the new page has loaded; a result-area answer comes after the click.
    std::chrono::milliseconds go_delay{0};
    std::map<Chunk, std::chrono::milliseconds> chunk_go_delays;
    // Go rewrites only the result area (grid and Export), as an ASP.NET UpdatePanel does,
    // with the post-back flag up until it has.
    bool update_panel = false;
    // How long the post-back flag stays up after the result area has been rewritten.
    std::chrono::milliseconds post_back_lingers{0};
    // Go answers "no record" in the page's text, with no alert and no export.
    std::set<Chunk> no_record_in_page;
    std::set<Chunk> export_never;
    std::set<std::string> empty_days;  // "family DD/MM/YYYY": a day without rows
    std::set<Chunk> header_only;
    // The session ends right after the Go of each of these counts (every Go counted from 1):
    // its next Go or Export gets the login page, as a navigation does.
    std::set<std::size_t> end_session_after_go;
    // Ends the session now, as the portal does on its own.
    void end_session() { stage_ = Stage::anonymous; }
    // Run in place of the export when Export is clicked.
    std::function<void(ScriptedBrowser&)> on_export_click;
    // Run once an export has been saved.
    std::function<void(ScriptedBrowser&, const Chunk&)> on_export;

    // Changes the rows of every export from now on, as the portal's rows change between runs.
    std::function<void(const Chunk&, std::vector<std::vector<std::string>>&)> edit_rows;
    // What an export of this chunk holds: header and rows, as the CSV carries them.
    static std::vector<std::string> header();
    std::vector<std::vector<std::string>> rows(const Chunk& chunk,
                                               const std::string& user = {}) const;

    std::vector<Chunk> go_clicks;  // every Go, with the dates the fields held

    // The address shown at each deletion of cookies: the browser deletes only that site's.
    std::vector<std::string> cookies_deleted_on;

    // Navigations that met the login page in place of the page asked for.
    std::vector<std::string> refused_addresses;

  private:
    // How far the session has come: what it may open.
    enum class Stage { anonymous, otp, two_factor, logged_in };
    static std::optional<Stage> stage_needed(const std::string& page);
    void click_login(ScriptedBrowser& browser);
    void show_login(ScriptedBrowser& browser);
    void show_otp(ScriptedBrowser& browser);
    void show_two_factor(ScriptedBrowser& browser, const std::string& page);
    void show_menu(ScriptedBrowser& browser, const std::string& page);
    // The report page with the dates its fields hold, and the grid of `grid_` if it is the
    // family's.
    void show_report(ScriptedBrowser& browser, const std::string& family,
                     const std::string& from = {}, const std::string& to = {});
    void click_go(ScriptedBrowser& browser, const std::string& family);
    void answer_go(ScriptedBrowser& browser, const Chunk& chunk, const std::string& alert);
    Element result_element(ScriptedBrowser& browser, const Chunk& chunk);
    Element export_element(ScriptedBrowser& browser);
    void export_chunk(ScriptedBrowser& browser, const Chunk& chunk) const;

    Stage stage_ = Stage::anonymous;
    std::string user_;  // logged in last
    // The range of the grid that the last answered Go left: what Export exports.
    std::optional<Chunk> grid_;

    std::filesystem::path downloads_;
};

}  // namespace flowtest
