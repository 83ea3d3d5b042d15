// start_flow's branches: the held session, the port probe, attaching logged in or not,
// the launch and its failures.
#include <chrono>
#include <fstream>
#include <functional>

#include "flow_fixture.h"

namespace flowtest {
namespace {

// From after to: no date chunks, so a harvest opens the report page once and ends.
constexpr const char* quick_run = "outward,user,secret,09/04/2024,09/04/2024";

// These two statuses follow "Starting Chrome..." wherever a launch leads to the login page. The
// case that attaches without a login expects them alone, since nothing is started there.
const Lines login_page_statuses = {"Navigating to E-Waybill portal...",
                                   "Please enter the captcha..."};
// Belongs to a probe that found the port closed. A launch that follows a failed attach does not
// record it: there the "Could not attach" record gives the reason instead.
const std::string launching = "[INFO] - Chrome port 9222 is not open. Starting a new instance...";
// Recorded before the attempt is made, so a case whose attach fails expects it too.
const std::string attaching =
    "[INFO] - Attempting to connect to existing Chrome instance on port 9222...";
// Expected on both ways to a launch, after a closed port and after a failed attach. The headless
// case spells out its own line, which ends in True.
const std::string new_instance = "[INFO] - Starting new Chrome instance. HEADLESS=False";
// What a browser made unreachable answers when it is asked for its address. 9515 is the driver's
// port, not Chrome's 9222. The case whose portal does not load meets the same failure under the
// name of another command, set_timeouts.
const std::string refused_url =
    "current_url http://127.0.0.1:9515: Failed to connect to 127.0.0.1 port 9515 after 0 ms: "
    "Couldn't connect to server: Connection refused";

// The cases below set these members with designated initializers, which must follow the order of
// declaration. Moving a member here means moving it in the cases too, and a member that a case
// leaves out takes its default.
struct StartUpCase {
    const char* name;
    // Runs between start and start_flow. A setting put into the environment here must still count,
    // so the flow has to read it no earlier than start_flow: the case with PAGE_WAIT_SECONDS set
    // to "4" relies on that.
    std::function<void(FlowFixture&)> arrange;
    Trace expected;
    // Checks of the sessions, after the run.
    std::function<void(FlowFixture&)> check = [](FlowFixture&) {};
    // Replaced by the two cases about dates; the others keep quick_run. It is declared last, so a
    // case names it after its check.
    const char* run_line = quick_run;
};

// GoogleTest finds this by the type's namespace and prints the case's name with a failure. Without
// it the report would show the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const StartUpCase& c) {
    return out << c.name;
}

// FlowFixture is already a GoogleTest fixture, so the parameter comes from WithParamInterface.
// TestWithParam would bring in testing::Test a second time.
class StartUp : public FlowFixture, public testing::WithParamInterface<StartUpCase> {};

// One body serves all the branches: a case differs in what it arranges, the trace it expects and,
// for some, its run line and a closer look at the sessions.
TEST_P(StartUp, FollowsItsBranch) {
    const StartUpCase& c = GetParam();
    start(c.run_line);
    c.arrange(*this);
    gui_->start_flow();
    run_posts();
    // Compared after the posted work has run, so the trace covers the flow up to the point where
    // it ends or waits for the user, as it does on the login page.
    expect_trace(c.expected);
    // A case without a check runs the empty lambda that is the member's default. An empty
    // std::function would throw when called.
    c.check(*this);
}

// Gives the options of the latest open. Something must have been opened before the call, since
// back() of an empty container is undefined, and the reference lasts only as long as that entry
// stays in place.
const webdriver::ChromeOptions& launch_options(FlowFixture& f) {
    return f.launcher_->opened.back().options;
}

// The lambda at the end turns each case's name into the test's name. GoogleTest takes letters,
// digits and underscores there and wants each name once, so a new case needs a name of that form.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartUp,
    testing::Values(
        StartUpCase{.name = "port_closed_launches_and_opens_the_login_page",
                    .arrange = [](FlowFixture&) {},
                    .expected = {.statuses = cat({{"Starting Chrome..."}, login_page_statuses}),
                                 .records = {launching, new_instance},
                                 .progress = {20},
                                 .pauses = cat({open_portal, fill_login})},
                    .check =
                        [](FlowFixture& f) {
                            // Guards the index below. A failed ASSERT leaves just this lambda, not
                            // the whole test, which is enough as the check is the last step.
                            ASSERT_EQ(f.launcher_->opened.size(), 1u);
                            EXPECT_EQ(f.launcher_->opened[0].driver_path,
                                      "/opt/driver/chromedriver");
                            // The whole list is compared, so an added, lost or reordered switch
                            // fails the case. A launch with a visible window carries no position
                            // or size.
                            EXPECT_EQ(launch_options(f).arguments(),
                                      (Lines{"--disable-blink-features=AutomationControlled",
                                             "--disable-gpu", "--disable-dev-shm-usage"}));
                            // The home page comes first and the login page second. Actions after
                            // these two are not compared here.
                            EXPECT_EQ(first_actions(f.opened_browser(), 2),
                                      (Lines{"navigate https://portal.test/",
                                             "navigate https://portal.test/Login.aspx"}));
                            // The name and password are the second and third fields of the run
                            // line "outward,user,secret,...", filled in before the user types the
                            // captcha.
                            EXPECT_EQ(f.opened_browser().element("txt_username").value, "user");
                            EXPECT_EQ(f.opened_browser().element("txt_password").value, "secret");
                        }},
        StartUpCase{
            .name = "headless_launch_moves_the_window_off_the_screen",
            .arrange = [](FlowFixture&) { setenv("DEBUG_HEADLESS", " TRUE ", 1); },
            .expected = {.statuses = cat({{"Starting Chrome..."}, login_page_statuses}),
                         .records = {launching,
                                     "[INFO] - Starting new Chrome instance. HEADLESS=True"},
                         .progress = {20},
                         .pauses = cat({open_portal, fill_login})},
            .check =
                [](FlowFixture& f) {
                    // The case sets DEBUG_HEADLESS to " TRUE ", so blanks around the word and its
                    // capitals must not matter.
                    const Lines arguments = launch_options(f).arguments();
                    ASSERT_GE(arguments.size(), 2u);
                    // Compared by position: the two window switches come ahead of the others. The
                    // size check above keeps both indexes within the list.
                    EXPECT_EQ(arguments[0], "--window-position=-3000,-200");
                    EXPECT_EQ(arguments[1], "--window-size=1920,1080");
                    // The window is also placed by a driver command, the first of all actions and
                    // so before any page is opened. Its numbers are those of the switches: left
                    // -3000, top -200, 1920 wide, 1080 high.
                    EXPECT_EQ(f.opened_browser().actions.front(), "window -3000 -200 1920 1080");
                }},
        StartUpCase{
            .name = "failed_launch_shows_the_driver_dialog_and_stops",
            .arrange =
                [](FlowFixture& f) {
                    // The port is closed here, so the launch is the one open that takes this
                    // error. There is no further attempt after it.
                    f.launcher_->open_errors = {"session not created: Chrome instance exited"};
                },
            .expected = {.statuses = {"Starting Chrome...", "Chrome start failed!"},
                         .records = {launching, new_instance,
                                     "[ERROR] - session not created: Chrome instance exited"},
                         .dialogs = {"Error: Issue with Chrome Driver! Verify chromedriver "
                                     "version and path."}}},
        StartUpCase{.name = "attached_logged_in_goes_straight_to_the_harvest",
                    .arrange =
                        [](FlowFixture& f) {
                            f.launcher_->port_open = true;
                            // Without this line an attached browser counts as not logged in, as
                            // the case "attached_not_logged_in_opens_the_login_page" shows.
                            f.launcher_->attached_page = "mainmenu";
                        },
                    .expected = {.statuses = cat({{"Attached to active browser session..."},
                                                  one_day_harvest_recorded}),
                                 .records = cat(
                                     {{attaching, menu_first}, one_day_saved, {no_changes_saved}}),
                                 .progress = {60, 100, 100},
                                 .pauses = cat({menu_walk, chunk_export}),
                                 .exits = {0}},
                    .check =
                        [](FlowFixture& f) {
                            // One open in all: the attach. A launch beside it would make two.
                            ASSERT_EQ(f.launcher_->opened.size(), 1u);
                            EXPECT_TRUE(launch_options(f).attaches());
                            // Chrome reads its switches when it starts, so there is nothing to
                            // pass to one that is already running.
                            EXPECT_TRUE(launch_options(f).arguments().empty());
                            // close_window ends the session it holds.
                            EXPECT_TRUE(f.opened_browser().quit_called());
                        }},
        StartUpCase{.name = "attached_on_a_report_page_goes_through_the_main_menu",
                    .arrange =
                        [](FlowFixture& f) {
                            f.launcher_->port_open = true;
                            // A report page of another family than the run line's outward. It
                            // counts as logged in, but the flow first leaves it for the main menu,
                            // which costs the extra record and the extra pause of 2.
                            f.launcher_->attached_page = "report:inward";
                        },
                    .expected = {.statuses = cat({{"Attached to active browser session..."},
                                                  one_day_harvest_recorded}),
                                 .records = cat({{attaching, leaving_reports_page, menu_first},
                                                 one_day_saved,
                                                 {no_changes_saved}}),
                                 .progress = {60, 100, 100},
                                 .pauses = cat({{2}, menu_walk, chunk_export}),
                                 .exits = {0}}},
        StartUpCase{
            .name = "attached_not_logged_in_opens_the_login_page",
            .arrange = [](FlowFixture& f) { f.launcher_->port_open = true; },
            .expected = {.statuses = login_page_statuses,
                         .records = {attaching,
                                     "[INFO] - Attached to Chrome, but not logged in. Navigating "
                                     "to login page..."},
                         .progress = {20},
                         .pauses = cat({open_portal, fill_login})}},
        StartUpCase{
            .name = "attach_that_fails_launches_instead",
            .arrange =
                [](FlowFixture& f) {
                    f.launcher_->port_open = true;
                    // One error is used up by one open. The attach takes it, and the launch that
                    // follows succeeds.
                    f.launcher_->open_errors = {
                        "session not created: cannot connect to chrome at 127.0.0.1:9222"};
                },
            .expected = {.statuses = cat({{"Starting Chrome..."}, login_page_statuses}),
                         .records = {attaching,
                                     "[INFO] - Could not attach to existing Chrome: session not "
                                     "created: cannot connect to chrome at 127.0.0.1:9222. "
                                     "Starting a new instance...",
                                     new_instance},
                         .progress = {20},
                         .pauses = cat({open_portal, fill_login})},
            .check =
                [](FlowFixture& f) {
                    // Counts the failed attach as well as the launch, so entry 0 is the attempt on
                    // port 9222 and entry 1 the new Chrome.
                    ASSERT_EQ(f.launcher_->opened.size(), 2u);
                    EXPECT_FALSE(f.launcher_->opened[1].options.attaches());
                }},
        StartUpCase{
            // The harvest answers its own failure: no second Chrome, which would fail the same way.
            .name = "harvest_failing_in_an_attached_session_stops_there",
            .arrange =
                [](FlowFixture& f) {
                    f.launcher_->port_open = true;
                    f.launcher_->attached_page = "mainmenu";
                    // The login still holds, but the menu is missing from the page, so the failure
                    // comes from the harvest and not from the attach.
                    f.portal_->menu_present = false;
                },
            .expected = {.statuses = {"Attached to active browser session...",
                                      "Preparing report extraction...",
                                      "Download stopped with errors. See the log."},
                         .records = cat({{attaching},
                                         outward_menu_missing,
                                         {"[ERROR] - The harvest stopped: None of the elements "
                                          "matching XPaths were found.",
                                          "[ERROR] - The harvest ended early: no rows of outward "
                                          "were fetched; it lacks the date chunks: 09/04/2024 to "
                                          "09/04/2024"}}),
                         .progress = {60},
                         .pauses = {2, 2}},
            .check =
                [](FlowFixture& f) {
                    ASSERT_EQ(f.launcher_->opened.size(), 1u);
                    // The run ends with errors and expects no exit, so the window stays open and
                    // so does the session. Compare the attached case that completes, where closing
                    // the window quits it.
                    EXPECT_FALSE(f.opened_browser(0).quit_called());
                }},
        StartUpCase{
            .name = "held_session_logged_in_is_reused",
            .arrange = [](FlowFixture& f) { f.hold_session("mainmenu"); },
            .expected = {.statuses = cat({{"Reusing active browser session..."}, one_day_harvest}),
                         .records = cat({{menu_first}, one_day_saved}),
                         .progress = {60, 100, 100},
                         .pauses = cat({menu_walk, chunk_export}),
                         .exits = {0}},
            .check = [](FlowFixture& f) { EXPECT_TRUE(f.launcher_->opened.empty()); }},
        StartUpCase{.name = "held_session_that_no_longer_answers_is_quit_and_replaced",
                    .arrange = [](FlowFixture& f) { f.hold_session("mainmenu")->go_unreachable(); },
                    .expected = {.statuses = cat({{"Starting Chrome..."}, login_page_statuses}),
                                 .records = {"[INFO] - Existing browser session not reusable: " +
                                                 refused_url,
                                             launching, new_instance},
                                 .progress = {20},
                                 .pauses = cat({open_portal, fill_login})}},
        StartUpCase{.name = "held_session_on_the_login_page_stays_open_beside_a_new_one",
                    .arrange = [](FlowFixture& f) { f.hold_session("login"); },
                    .expected = {.statuses = cat({{"Starting Chrome..."}, login_page_statuses}),
                                 .records = {launching, new_instance},
                                 .progress = {20},
                                 .pauses = cat({open_portal, fill_login})},
                    .check =
                        [](FlowFixture& f) {
                            // Compares addresses, not contents: the window must now hold the very
                            // browser that was launched. What becomes of the old one is checked in
                            // HeldSessionNotLoggedInIsNeitherQuitNorDropped.
                            EXPECT_EQ(f.gui_->browser().session().get(), &f.opened_browser());
                        }},
        StartUpCase{
            .name = "portal_that_does_not_load_after_a_launch_stops_the_flow",
            .arrange =
                [](FlowFixture& f) {
                    // The launch itself succeeds and the first command sent to the new browser
                    // fails. That is set_timeouts, as the expected record shows, so the flow
                    // reports a page that did not load rather than a failed start.
                    f.launcher_->prepare = [](ScriptedBrowser& b) { b.go_unreachable(); };
                },
            .expected = {.statuses = {"Starting Chrome...", "Navigating to E-Waybill portal...",
                                      "Loading page failed!"},
                         .records = {launching, new_instance,
                                     "[ERROR] - Navigation/Fill failed: set_timeouts "
                                     "http://127.0.0.1:9515: Failed to connect to 127.0.0.1 port "
                                     "9515 after 0 ms: Couldn't connect to server: Connection "
                                     "refused"},
                         .progress = {20}}},
        StartUpCase{.name = "invalid_dates_stop_before_any_browser",
                    .arrange = [](FlowFixture&) {},
                    .expected = {.statuses = {"Invalid Date Format in login3.txt! Use DD/MM/YYYY"}},
                    .check = [](FlowFixture& f) { EXPECT_TRUE(f.launcher_->opened.empty()); },
                    .run_line = "outward,user,secret,31/04/2024,05/05/2024"},
        StartUpCase{.name = "first_date_after_the_last_stops_before_any_browser",
                    .arrange = [](FlowFixture&) {},
                    .expected = {.statuses = {"The first date is after the last date in "
                                              "login3.txt"}},
                    .check = [](FlowFixture& f) { EXPECT_TRUE(f.launcher_->opened.empty()); },
                    .run_line = "outward,user,secret,06/04/2024,05/04/2024"},
        StartUpCase{.name = "invalid_portal_address_stops_before_any_browser",
                    .arrange = [](FlowFixture&) { setenv("EWAYBILL_HOME_URL", "file:///etc/", 1); },
                    .expected = {.statuses = {"Invalid portal address in config.env"},
                                 .records = {"[ERROR] - EWAYBILL_HOME_URL is not an http or https "
                                             "address: \"file:///etc/\""}},
                    .check = [](FlowFixture& f) { EXPECT_TRUE(f.launcher_->opened.empty()); }},
        StartUpCase{
            .name = "invalid_page_wait_stops_before_any_browser",
            .arrange = [](FlowFixture&) { setenv("PAGE_WAIT_SECONDS", "4", 1); },
            .expected = {.statuses = {"Invalid PAGE_WAIT_SECONDS in config.env (5 to 600 seconds)"},
                         .records = {"[ERROR] - PAGE_WAIT_SECONDS must be a whole number of "
                                     "seconds from 5 to 600, not \"4\""}},
            .check = [](FlowFixture& f) { EXPECT_TRUE(f.launcher_->opened.empty()); }},
        StartUpCase{
            .name = "invalid_download_wait_stops_before_any_browser",
            .arrange = [](FlowFixture&) { setenv("DOWNLOAD_WAIT_SECONDS", "30s", 1); },
            .expected = {.statuses = {"Invalid DOWNLOAD_WAIT_SECONDS in config.env (5 to 600 "
                                      "seconds)"},
                         .records = {"[ERROR] - DOWNLOAD_WAIT_SECONDS must be a whole number of "
                                     "seconds from 5 to 600, not \"30s\""}},
            .check = [](FlowFixture& f) { EXPECT_TRUE(f.launcher_->opened.empty()); }}),
    [](const testing::TestParamInfo<StartUpCase>& info) { return std::string(info.param.name); });

// A held session that is not logged in is neither quit nor dropped: its Chrome stays open.
TEST_F(FlowFixture, HeldSessionNotLoggedInIsNeitherQuitNorDropped) {
    start(quick_run);
    // A weak pointer, so that the test does not keep the browser alive itself. With a shared one
    // the check for a dropped session could not fail.
    std::weak_ptr<ScriptedBrowser> held = hold_session("login");
    gui_->start_flow();
    run_posts();
    // Must stop the test on failure, since lock() would give a null pointer to the next line.
    ASSERT_FALSE(held.expired());
    EXPECT_FALSE(held.lock()->quit_called());
}

// Waiting for the page, a script presses Go; it clicks Export too only in the browser that the
// program launched, whose preferences let a script's click download every chunk. A browser the
// user had open gets the driver's click on Export, which the browser counts as the user's.
struct ScriptClickCase {
    const char* name;
    // False: the program launches Chrome and the test logs in. True: it attaches to a browser that
    // is already on the main menu.
    bool port_open;
    // The clicks made by script, in their order. A click by the driver is not among them, which is
    // why the attached case lists no Export although its harvest completes.
    Lines script_clicks;
};

std::ostream& operator<<(std::ostream& out, const ScriptClickCase& c) {
    return out << c.name;
}

class ScriptClicks : public FlowFixture, public testing::WithParamInterface<ScriptClickCase> {};

TEST_P(ScriptClicks, DownloadOnlyInTheProgramsOwnBrowser) {
    // Both expected lists begin with a script's Go, which that mode does not make, so the test has
    // nothing to compare there.
    if (fixed_pauses_under_test()) {
        GTEST_SKIP() << "with fixed pauses the driver makes every click";
    }
    const ScriptClickCase& c = GetParam();
    // 1 to 5 April is a single chunk, so one Go and one Export are the whole harvest and each can
    // appear once at most.
    start("outward,user,secret,01/04/2024,05/04/2024");
    launcher_->port_open = c.port_open;
    // Matters to the attached case alone; a launched browser begins without a login whatever is
    // set here.
    launcher_->attached_page = "mainmenu";
    gui_->start_flow();
    run_posts();
    // The posts must run after each code: the OTP is asked for only once the login with the
    // captcha has gone through. Both values are the ones the scripted portal accepts by default.
    if (!c.port_open) {
        gui_->submit_captcha_code("x7Kq");
        run_posts();
        gui_->submit_otp_code("246810");
        run_posts();
    }
    // Shows that the harvest went through to its end. Otherwise a short list of clicks could come
    // from a run that stopped early.
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_EQ(opened_browser().script_clicks, c.script_clicks);
    // Options without preferences give an empty object here, so the lookup below falls back to 0
    // instead of failing.
    const nlohmann::json prefs =
        launch_options(*this).to_capabilities(false)["goog:chromeOptions"].value(
            "prefs", nlohmann::json::object());
    // The launched browser must carry 1, which lets a page start several downloads without asking.
    // For the attached one the setting must be absent, which reads as 0.
    EXPECT_EQ(prefs.value("profile.default_content_setting_values.automatic_downloads", 0),
              c.port_open ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptClicks,
    testing::Values(ScriptClickCase{"launched_browser", false, {"Go", "Export"}},
                    ScriptClickCase{"attached_browser", true, {"Go"}}),
    [](const testing::TestParamInfo<ScriptClickCase>& info) {
        return std::string(info.param.name);
    });

// The driver's own page-load and script limits follow the page wait, so that no look of a wait
// can outlast it, in whichever way the session was obtained.
struct DriverLimitCase {
    const char* name;
    bool port_open;
    // Kept as text because it is written into the file as it stands.
    const char* setting;  // PAGE_WAIT_SECONDS in config.env; nullptr: none
    // Expected for page loads and scripts alike.
    std::chrono::seconds limit;
};

std::ostream& operator<<(std::ostream& out, const DriverLimitCase& c) {
    return out << c.name;
}

class DriverLimits : public FlowFixture, public testing::WithParamInterface<DriverLimitCase> {};

TEST_P(DriverLimits, FollowThePageWait) {
    const DriverLimitCase& c = GetParam();
    if (c.setting != nullptr) {
        // Written before start, and the temporary stream closes at the end of the statement, so
        // the whole line is on disk by then. With no setting no file is written here and the
        // default applies.
        std::ofstream(data_folder() / "config.env") << "PAGE_WAIT_SECONDS=" << c.setting << "\n";
    }
    start(quick_run);
    launcher_->port_open = c.port_open;
    gui_->start_flow();
    run_posts();
    // opened_browser needs a session to return, so a run that opened none must stop here.
    ASSERT_FALSE(launcher_->opened.empty());
    const auto& timeouts = opened_browser().timeouts;
    // Empty until the program sets limits, so this tells limits that were not set from wrong ones.
    ASSERT_TRUE(timeouts.has_value()) << "no limits set";
    // The same value twice, once for each of the two limits: with PAGE_WAIT_SECONDS=20 both must
    // be 20 seconds.
    EXPECT_EQ(*timeouts, (ScriptedBrowser::Timeouts{c.limit, c.limit}));
}

// The settings 20 and 45 differ from each other and from the default of 60, so a limit that
// ignored the file would be noticed on either way to a session.
INSTANTIATE_TEST_SUITE_P(Cases, DriverLimits,
                         testing::Values(DriverLimitCase{"launched_with_the_setting", false, "20",
                                                         std::chrono::seconds(20)},
                                         DriverLimitCase{"attached_with_the_setting", true, "45",
                                                         std::chrono::seconds(45)},
                                         DriverLimitCase{"launched_without_a_setting", false,
                                                         nullptr, std::chrono::seconds(60)}),
                         [](const testing::TestParamInfo<DriverLimitCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace flowtest
