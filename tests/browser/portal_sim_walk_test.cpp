// Real Chromium walks the portal simulator through the program's own client, XPath tables
// and page primitives: the login with a wrong and then the right captcha, the OTP, the
// mandatory two-factor page, the report menus, Go with its alerts, and the export, whose
// table must read back as the simulator's expected rows. With the UpdatePanel scenario, Go is
// posted by the page's script and a slow one leaves the old grid's view state for Export.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harvest/download_wait.h"
#include "harvest/export_page.h"
#include "harvest/reader/export_reader.h"
#include "harvest/report_menus.h"
#include "login/captcha_image.h"
#include "platform/ascii_case.h"
#include "platform/child_process.h"
#include "portal/login_page.h"
#include "portal/page_primitives.h"
#include "portal/pauser.h"
#include "webdriver/errors.h"
#include "webdriver/service.h"
#include "webdriver/session.h"
#include "webdriver/wait.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using webdriver::Locator;
using namespace std::chrono_literals;

// Null until main stores argv[1], which happens before any test runs; SetUp starts this path as
// the simulator process.
const char* portal_sim_binary = nullptr;

// A file that can't be opened gives empty text rather than an error. SetUp's polling relies on
// that: a port file that doesn't exist yet and one still empty look the same.
std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Copies the row into plain strings so it can be turned into a JSON array and compared with the
// simulator's answer.
std::vector<std::string> cells(harvest::RowView row) {
    return {row.begin(), row.end()};
}

// Gives each test its own simulator process, HOME folder and browser. The simulator is driven from
// two sides: the browser uses its pages, while control() asks it directly for the captcha, the
// OTP, the expected rows and the log. A derived fixture changes the portal's behaviour by
// overriding scenario().
class PortalSimWalk : public testing::Test {
  protected:
    void SetUp() override {
        work_ = fs::temp_directory_path() / ("portal-sim-walk-" + std::to_string(::getpid()));
        // The process id keeps parallel runs apart, but tests in one process share the name. A
        // port file left from an earlier test would otherwise be read as the new simulator's port.
        fs::remove_all(work_);
        fs::create_directories(work_ / "home" / "Downloads");
        // Chromium saves the export under HOME, and keeps its profile there.
        setenv("HOME", (work_ / "home").c_str(), 1);
        // The temporary stream closes at the end of this statement, so the scenario is fully on
        // disk before the simulator starts. SetUp, unlike a constructor, reaches a derived class's
        // scenario().
        std::ofstream(work_ / "scenario.json") << scenario();
        simulator_ = platform::ChildProcess::start(
            {portal_sim_binary, "--scenario", (work_ / "scenario.json").string(), "--port-file",
             (work_ / "port").string()},
            work_ / "sim.log");
        // Waits for the simulator to write its port, at most 100 pauses of 100 ms, about 10
        // seconds.
        for (int i = 0; i < 100 && read_file(work_ / "port").empty(); ++i) {
            std::this_thread::sleep_for(100ms);
        }
        const std::string port = read_file(work_ / "port");
        // A failure here leaves SetUp with session_ still null. The test body is then skipped but
        // TearDown still runs, which is why it checks the pointer.
        ASSERT_FALSE(port.empty()) << read_file(work_ / "sim.log");
        // Going through a number drops whatever follows the digits, such as a line end: "41234\n"
        // becomes 41234.
        portal_ = "http://127.0.0.1:" + std::to_string(std::stoi(port));

        webdriver::ChromeOptions options;
        for (const char* argument :
             {"--headless=new", "--disable-gpu", "--disable-dev-shm-usage", "--no-first-run",
              "--disable-background-networking", "--disable-component-update", "--disable-sync",
              "--window-size=1280,900"}) {
            options.add_argument(argument);
        }
        // Opened last, once HOME points into the work folder and the portal's address is known.
        session_ = webdriver::Session::open(
            std::make_shared<webdriver::Service>("/usr/bin/chromedriver"), options);
    }

    // The dates here are tied to those in LoginMenusGoAndExport: the range 01/04 to 05/04 is
    // refused once, and 06/04 to 08/04 has no records. Change both together.
    virtual json scenario() const {
        return {{"seed", 21},
                {"username", "walker"},
                {"password", "secret"},
                {"otp", true},
                {"two_factor", "mandatory"},
                {"rows_min", 2},
                {"rows_max", 3},
                {"range_alert_once",
                 {{{"family", "outward"}, {"from", "01/04/2024"}, {"to", "05/04/2024"}}}},
                {"empty_dates", {"06/04/2024", "07/04/2024", "08/04/2024"}}};
    }

    // Stops things in reverse order of use: the browser, the simulator, then the folder both write
    // to. A failing quit is swallowed so that the simulator is still ended, and remove_all takes
    // an error code so that it reports a leftover file without throwing.
    void TearDown() override {
        if (session_) {
            try {
                session_->quit();
            } catch (const std::exception&) {
            }
        }
        simulator_.terminate();
        simulator_.wait_for(20s);
        std::error_code ignored;
        fs::remove_all(work_, ignored);
    }

    // Asks the simulator over a connection of its own, so the browser's page and session are
    // untouched. A failed request is recorded with ADD_FAILURE, since ASSERT can't be used in a
    // function that returns a value, and the caller gets an empty object.
    json control(const std::string& path) {
        httplib::Client client(portal_);
        const auto answer = client.Get("/__control/" + path);
        if (!answer || answer->status != 200) {
            ADD_FAILURE() << "control " << path;
            return json::object();
        }
        return json::parse(answer->body);
    }

    void open(const std::string& path) { session_->navigate(portal_ + path); }
    // Lower-cases the whole address, so the parts searched for must be lower case too:
    // "/Login.aspx" is found as "login.aspx".
    std::string address() { return platform::ascii_lower(session_->current_url()); }
    // A busy machine may still be loading the next page when a click returns.
    std::string address_once_it_has(const std::string& part) {
        // Looks up to 50 times, 200 ms apart, so about 10 seconds. The address is returned whether
        // or not the part turned up, and the caller has to check it.
        for (int i = 0; i < 50 && address().find(part) == std::string::npos; ++i) {
            std::this_thread::sleep_for(200ms);
        }
        return address();
    }
    webdriver::ElementRef by_id(const char* id) { return session_->find(Locator::id(id)); }
    void type(const char* id, const std::string& text) {
        portal::safe_fill(*session_, pauser_, by_id(id), text);
    }

    // The alert the page opens within `limit`, accepted; nothing when none opens.
    std::optional<std::string> alert_within(std::chrono::milliseconds limit) {
        // The loop looks once before it checks the time, so even a zero limit gets one look. With
        // 3 s and a 250 ms pause there are at most 12 looks. The steady clock keeps the limit
        // right if the system time is changed.
        const auto until = std::chrono::steady_clock::now() + limit;
        do {
            const portal::AlertAnswer alert = portal::accept_open_alert(*session_);
            if (alert.text) {
                return alert.text;
            }
            std::this_thread::sleep_for(250ms);
        } while (std::chrono::steady_clock::now() < until);
        return std::nullopt;
    }

    bool logged_in() {
        return portal::is_logged_in_page(*session_, portal::LoggedInCheck::startup);
    }

    // Needs a fresh browser and a scenario with both the OTP and the mandatory two-factor page. It
    // checks logged_in() at each stage: false on the home, login, OTP and two-factor pages, true
    // on the main menu.
    void login() {
        open("/");
        EXPECT_FALSE(logged_in()) << "home page";
        open("/Login.aspx");
        EXPECT_FALSE(logged_in()) << "login page";

        // The picture is a screenshot of the captcha element itself, so the size check also
        // notices a wrong element or a scaled image.
        const QImage picture =
            login::captcha_picture_from_png(session_->screenshot_png(by_id("imgcaptcha")));
        EXPECT_EQ(picture.size(), QSize(200, 60));

        type(portal::username_id, "walker");
        type(portal::password_id, "secret");
        type(portal::captcha_input_id, "WRONG9");
        session_->click(by_id(portal::login_button_id));
        // An empty optional is unequal to any text, so a missing alert fails here as well as a
        // wrong one.
        EXPECT_EQ(alert_within(10s), "Invalid Captcha");

        // Read before the reload is triggered. Read afterwards, it could already be the new
        // captcha, and the comparison below would never see a change.
        const std::string before = control("state")["captcha"];
        session_->execute_script(portal::captcha_reload_script);
        // Comparing with true accepts a JSON true and nothing else, so a script that returns null
        // or a number keeps the wait going.
        portal::wait_up_to(*session_, pauser_, 10s).until([](webdriver::Browser& browser) {
            return browser.execute_script(portal::captcha_complete_script) == true;
        });
        // A complete image in the page doesn't prove that the simulator has drawn a new text, so
        // its own state is polled too, for up to 50 pauses of 200 ms.
        for (int i = 0; i < 50 && control("state")["captcha"] == before; ++i) {
            std::this_thread::sleep_for(200ms);
        }
        const std::string captcha = control("state")["captcha"];
        EXPECT_NE(captcha, before) << "a ?t= reload draws a new captcha";

        type(portal::username_id, "walker");
        type(portal::password_id, "secret");
        // Typed in lower case, so a captcha with capital letters passes only if the simulator
        // ignores case.
        type(portal::captcha_input_id, platform::ascii_lower(captcha));
        session_->click(by_id(portal::login_button_id));
        // No alert becomes empty text, so both searches below fail with a message instead of an
        // exception ending the test.
        const std::string notice = platform::ascii_lower(alert_within(10s).value_or(""));
        EXPECT_NE(notice.find("otp"), std::string::npos) << notice;
        EXPECT_NE(notice.find("sent"), std::string::npos) << notice;
        EXPECT_NE(address().find("otp"), std::string::npos) << address();
        // find_all gives an empty list for a missing field, where find would throw.
        EXPECT_FALSE(session_->find_all(Locator::xpath(portal::otp_field_xpath)).empty());
        EXPECT_FALSE(logged_in()) << "OTP page";

        const std::string otp = control("state")["otp"];
        session_->send_keys(by_id(portal::otp_input_id), otp);
        session_->click(by_id(portal::otp_submit_id));
        EXPECT_NE(address_once_it_has("mandatory2fa").find("mandatory2fa"), std::string::npos)
            << address();
        EXPECT_FALSE(logged_in()) << "two-factor page";

        const auto yes = session_->find_all(Locator::xpath(portal::yes_button_xpath));
        // front() needs a non-empty list, so this has to be an ASSERT. It returns from login(),
        // not from the test that called it.
        ASSERT_FALSE(yes.empty());
        EXPECT_FALSE(session_->is_displayed(yes.front())) << "Yes hidden before Register";
        // Yes becomes usable after Register, so these clicks can't be swapped.
        portal::find_and_click(*session_, pauser_, {portal::register_2fa_button_xpath});
        portal::find_and_click(*session_, pauser_, {portal::yes_button_xpath});
        // The alert has to be accepted before Exit is clicked, since an open alert makes the next
        // browser command fail.
        EXPECT_TRUE(alert_within(3s).has_value()) << "Yes answers with an alert";
        portal::find_and_click(*session_, pauser_, {portal::exit_button_xpath});
        EXPECT_NE(address_once_it_has("mainmenu").find("mainmenu"), std::string::npos) << address();
        EXPECT_TRUE(logged_in());
    }

    // Starts from the main menu each time, so it can be called again while another report is open.
    // The family picks the menu entries and page_id is the number expected in the address: 3 for
    // outward, 2 for others.
    void open_report(const std::string& family, int page_id) {
        open("/mainmenu.aspx");
        EXPECT_TRUE(portal::reports_probe_finds(*session_));
        std::string sub_menu_union;
        // Joins the alternative paths with the XPath union operator, so one search covers them
        // all: paths a and b give "a | b", and the first gets no separator.
        for (const auto& xpath : harvest::sub_menu_xpaths(family)) {
            sub_menu_union += (sub_menu_union.empty() ? "" : " | ") + xpath;
        }
        const auto sub_menu = session_->find_all(Locator::xpath(sub_menu_union));
        ASSERT_FALSE(sub_menu.empty());
        EXPECT_FALSE(session_->is_displayed(sub_menu.front())) << "sub-menu hidden before Reports";
        // Follows the menu from the top: Reports shows the sub-menu, and the sub-menu leads to the
        // report's link.
        portal::find_and_click(*session_, pauser_, harvest::reports_menu_xpaths());
        portal::find_and_click(*session_, pauser_, harvest::sub_menu_xpaths(family));
        portal::find_and_click(*session_, pauser_, harvest::report_link_xpaths(family));
        EXPECT_NE(address_once_it_has("reports").find("reports"), std::string::npos) << address();
        EXPECT_NE(address().find("id=" + std::to_string(page_id)), std::string::npos) << address();
    }

    // Enters the dates the way the harvest does, presses Go, and answers the page's alert.
    std::optional<std::string> go(const std::string& from, const std::string& to) {
        // Looked up on each call, because a Go that reloads the page leaves earlier element
        // references stale.
        const auto from_field = session_->find(Locator::xpath(harvest::from_date_xpath));
        const auto to_field = session_->find(Locator::xpath(harvest::to_date_xpath));
        EXPECT_EQ(
            session_->execute_script("return arguments[0].readOnly && arguments[1].readOnly;",
                                     json::array({webdriver::Browser::element_arg(from_field),
                                                  webdriver::Browser::element_arg(to_field)})),
            true)
            << "date inputs are read-only";
        portal::safe_fill(*session_, pauser_, from_field, from, true);
        portal::safe_fill(*session_, pauser_, to_field, to, true);
        portal::find_and_click(*session_, pauser_, harvest::go_button_xpaths(), 10);
        // A Go that succeeds opens no alert, so it costs the full 3 seconds and returns nullopt.
        return alert_within(3s);
    }

    // Holds scenario.json, the port file, sim.log and the browser's HOME for one test.
    fs::path work_;
    platform::ChildProcess simulator_;
    std::string portal_;
    std::unique_ptr<webdriver::Session> session_;
    portal::SleepingPauser pauser_;
};

// The steps build on each other: the menus need the login, the export button needs a successful
// Go, and the forced range alert is used up by the first press with that range.
TEST_F(PortalSimWalk, LoginMenusGoAndExport) {
    open("/mainmenu.aspx");
    EXPECT_NE(address().find("login.aspx"), std::string::npos)
        << "menu before login: " << address();
    {
        // Adds the stage's name to failures reported from inside the helpers, up to the end of
        // this block.
        SCOPED_TRACE("login");
        login();
    }
    {
        SCOPED_TRACE("outward report");
        open_report("outward", 3);
        const Locator export_button = Locator::xpath(harvest::export_button_xpath());
        EXPECT_TRUE(session_->find_all(export_button).empty()) << "no export button before Go";
        // Counting both ends, 01/04 to 06/04 is six days, one over the limit. 01/04 to 05/04 is
        // five, so the alert on the next press comes from range_alert_once, and the press after
        // that gets none.
        EXPECT_NE(go("01/04/2024", "06/04/2024").value_or("").find("more than 5 days"),
                  std::string::npos);
        EXPECT_NE(go("01/04/2024", "05/04/2024").value_or("").find("more than 5 days"),
                  std::string::npos)
            << "the range alert the scenario forces once";
        EXPECT_EQ(go("01/04/2024", "05/04/2024"), std::nullopt);
        EXPECT_EQ(session_->execute_script(
                      "return document.getElementById('ctl00_ContentPlaceHolder1_txtDate').value;"),
                  "01/04/2024");

        const json expected = control("expected?family=outward&from=01/04/2024&to=05/04/2024");
        const auto grid = session_->find_all(
            Locator::xpath("//table[@id='ctl00_ContentPlaceHolder1_GridView1']//tr"));
        // The header is a tr as well: two expected rows make three in the grid.
        EXPECT_EQ(grid.size(), expected["rows"].size() + 1);

        const auto exports = session_->find_all(export_button);
        ASSERT_FALSE(exports.empty());
        session_->click(exports.front());
        // Both folders lie under the test's own HOME, so no earlier download of the user's can be
        // picked up.
        const fs::path file = harvest::wait_for_download(
            {work_ / "home" / "Orvane", work_ / "home" / "Downloads"}, {});
        const harvest::TableResult table = harvest::read_export_file(file);
        EXPECT_EQ(json(cells(table.header_row())), expected["header"]);
        // Starts as an empty array, because a default json is null and would not equal an empty
        // list of rows. The comparison covers the order of rows and cells as well as their text.
        json rows = json::array();
        for (const harvest::RowView row : table.rows) {
            rows.push_back(cells(row));
        }
        EXPECT_EQ(rows, expected["rows"]);

        // All three days are in empty_dates and the range is within five days, so the answer is
        // about records and not about the range.
        EXPECT_EQ(go("06/04/2024", "08/04/2024"), "No Record Found");
    }
    {
        SCOPED_TRACE("others report");
        open_report("others", 2);
    }
}

// Go as an ASP.NET UpdatePanel answers it: posted by a page script, only the result area
// replaced, and a slow answer that leaves the old grid's view state for an early Export.
class PortalSimUpdatePanel : public PortalSimWalk {
  protected:
    // With the OTP off and no two-factor entry, the login leads straight to the main menu. The
    // 5000 ms delay is the time the test has to look at the old grid and press Export; 11/04/2024
    // is the empty day for the last step.
    json scenario() const override {
        return {{"seed", 21},
                {"username", "walker"},
                {"password", "secret"},
                {"otp", false},
                {"rows_min", 2},
                {"rows_max", 3},
                {"update_panel", true},
                {"slow_go",
                 {{{"family", "outward"},
                   {"from", "06/04/2024"},
                   {"to", "10/04/2024"},
                   {"delay_ms", 5000}}}},
                {"empty_dates", {"11/04/2024"}}};
    }

    // Takes the captcha's text from the simulator after the login page has been opened, so it
    // belongs to the picture on that page.
    void quick_login() {
        open("/Login.aspx");
        type(portal::username_id, "walker");
        type(portal::password_id, "secret");
        type(portal::captcha_input_id, control("state")["captcha"].get<std::string>());
        session_->click(by_id(portal::login_button_id));
        ASSERT_NE(address_once_it_has("mainmenu").find("mainmenu"), std::string::npos) << address();
    }

    // Asks the ASP.NET script library in the page, which must therefore be a page that loads it.
    bool in_async_post_back() {
        return session_->execute_script(
                   "return Sys.WebForms.PageRequestManager.getInstance()"
                   ".get_isInAsyncPostBack();") == true;
    }

    // Returns at once when no post is running, so call it after Go has started one. The 20 s limit
    // leaves room for the scenario's 5 s delay.
    void wait_for_answer() {
        portal::wait_up_to(*session_, pauser_, 20s).until([this](webdriver::Browser&) {
            return !in_async_post_back();
        });
    }

    // Counts the header too, so a grid of n records gives n + 1 and a page without the grid gives
    // 0.
    std::size_t grid_rows() {
        return session_
            ->find_all(Locator::xpath("//table[@id='ctl00_ContentPlaceHolder1_GridView1']//tr"))
            .size();
    }

    // Enters the dates into the fields found when the page loaded, and presses Go.
    void go(const std::string& from, const std::string& to) {
        // Hides the base class's go(): it reuses the stored fields and neither waits for nor
        // answers an alert, so the caller can look at the page while the post is still running.
        portal::safe_fill(*session_, pauser_, from_field_, from, true);
        portal::safe_fill(*session_, pauser_, to_field_, to, true);
        session_->click(by_id("btnGo"));
    }

    // Set by the test once the report page is open. They stay valid while the date fields are not
    // replaced, which the test itself depends on.
    webdriver::ElementRef from_field_;
    webdriver::ElementRef to_field_;
};

TEST_F(PortalSimUpdatePanel, GoReplacesTheResultAreaAndAnEarlyExportTakesThePreviousRange) {
    quick_login();
    open("/Reports/CommonReport.aspx?id=3");
    from_field_ = session_->find(Locator::xpath(harvest::from_date_xpath));
    to_field_ = session_->find(Locator::xpath(harvest::to_date_xpath));
    // A reload would drop this mark.
    session_->execute_script("window.portalSimMark = 1;");

    go("01/04/2024", "05/04/2024");
    wait_for_answer();
    const json first = control("expected?family=outward&from=01/04/2024&to=05/04/2024");
    EXPECT_EQ(grid_rows(), first["rows"].size() + 1);

    go("06/04/2024", "10/04/2024");
    // This check and the Export click must come within the 5 s delay, or the answer would already
    // have replaced the grid.
    EXPECT_TRUE(in_async_post_back()) << "the click returns before the slow answer";
    EXPECT_EQ(grid_rows(), first["rows"].size() + 1) << "the old grid stays until the answer";
    session_->click(by_id("btnExport"));
    wait_for_answer();
    const json second = control("expected?family=outward&from=06/04/2024&to=10/04/2024");
    EXPECT_EQ(grid_rows(), second["rows"].size() + 1);
    // The mark shows that the page was not reloaded, and reading the values through the old
    // references shows that the fields themselves were not replaced.
    EXPECT_EQ(session_->execute_script(
                  "return [window.portalSimMark, arguments[0].value, arguments[1].value];",
                  json::array({webdriver::Browser::element_arg(from_field_),
                               webdriver::Browser::element_arg(to_field_)})),
              json::array({1, "06/04/2024", "10/04/2024"}))
        << "no reload, and the date fields are the ones typed into";

    // The export went out with the view state of the grid that was still on the page.
    json exports = json::array();
    json slow_go;
    const json log = control("log");
    // Events are taken in log order. When the slow Go turns up, the export must already have been
    // collected, which shows that it was answered first. The Go for 01/04 matches neither branch.
    for (const json& e : log["events"]) {
        if (e["event"] == "export") {
            exports.push_back(e);
        } else if (e["event"] == "go" && e["from"] == "06/04/2024") {
            slow_go = e;
            EXPECT_EQ(exports.size(), 1u) << "the export is answered during the slow Go";
        }
    }
    // Also guards the exports[0] reads below.
    ASSERT_EQ(exports.size(), 1u) << log;
    EXPECT_EQ(exports[0]["from"], "01/04/2024");
    EXPECT_EQ(exports[0]["to"], "05/04/2024");
    EXPECT_EQ(slow_go["async"], true) << slow_go;

    // A single day, from and to alike, that has no records.
    go("11/04/2024", "11/04/2024");
    EXPECT_EQ(alert_within(10s), "No Record Found");
    EXPECT_FALSE(in_async_post_back());
    // Zero and not one: the header row is gone together with the table.
    EXPECT_EQ(grid_rows(), 0u);
}

}  // namespace

int main(int argc, char** argv) {
    // Takes the test library's own flags out of argv first, so argv[1] is the simulator's path
    // even when a --gtest_filter comes before it.
    testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: browser_portal_sim_walk PORTAL_SIM_BINARY\n");
        return 2;
    }
    portal_sim_binary = argv[1];
    return RUN_ALL_TESTS();
}
