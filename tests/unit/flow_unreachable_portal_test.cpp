// A portal that cannot be reached: the browser shows its own error page, and the stop says so
// under the step's own status, in the log, and with the window brought forward.
#include <QApplication>
#include <QWidget>

#include <functional>

#include "flow_fixture.h"
#include "webdriver/errors.h"

namespace flowtest {
namespace {

constexpr const char* quick_run = "outward,user,secret,09/04/2024,09/04/2024";
const std::string refused_line =
    "The portal could not be reached (ERR_CONNECTION_REFUSED). Check the connection, or try "
    "again later.";

// Chrome's page for a refused connection, under the address Chrome gives it.
void show_error_page(ScriptedBrowser& browser) {
    browser.show("chrome-error://chromewebdata/",
                 {Element{.name = "main-message",
                          .value = "This site can't be reached\n127.0.0.1 refused to connect.\n"
                                   "ERR_CONNECTION_REFUSED"}});
}

// Every navigation lands on the error page; with `fails`, the navigation also fails as
// ChromeDriver's does.
void portal_down(ScriptedBrowser& browser, bool fails) {
    browser.on_navigate = [&browser, fails](const std::string&) {
        show_error_page(browser);
        if (fails) {
            throw webdriver::Error("unknown error", "unknown error: net::ERR_CONNECTION_REFUSED");
        }
        return true;
    };
}

struct DownCase {
    const char* name;
    // Sets the portal down and runs the step.
    std::function<void(FlowFixture&)> run;
    Lines statuses;
    Lines records;  // the last ones, in order
};

std::ostream& operator<<(std::ostream& out, const DownCase& c) {
    return out << c.name;
}

class PortalDown : public FlowFixture, public testing::WithParamInterface<DownCase> {};

TEST_P(PortalDown, StopSaysSoAndBringsTheWindowForward) {
    const DownCase& c = GetParam();
    start(quick_run);
    QWidget browser_window;  // the browser's window, over the program's
    browser_window.show();
    browser_window.activateWindow();
    run_posts();
    ASSERT_EQ(QApplication::activeWindow(), &browser_window);

    c.run(*this);
    run_posts();
    const Trace trace = this->trace();
    EXPECT_EQ(trace.statuses, c.statuses);
    ASSERT_GE(trace.records.size(), c.records.size());
    EXPECT_EQ(Lines(trace.records.end() - static_cast<std::ptrdiff_t>(c.records.size()),
                    trace.records.end()),
              c.records);
    EXPECT_EQ(QApplication::activeWindow(), gui_->window().mainwindow());
    EXPECT_TRUE(trace.exits.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortalDown,
    testing::Values(
        // As Chrome did where the issue was found: the error page, no failed navigation, and
        // the login form that never comes.
        DownCase{.name = "start_up_waits_for_the_login_form_on_the_error_page",
                 .run =
                     [](FlowFixture& f) {
                         f.launcher_->prepare = [](ScriptedBrowser& b) { portal_down(b, false); };
                         f.gui_->start_flow();
                     },
                 .statuses = {"Starting Chrome...", "Navigating to E-Waybill portal...",
                              "Failed to reload login inputs.\n" + refused_line},
                 .records = {"[WARNING] - " + refused_line, saved_page("login")}},
        DownCase{.name = "start_up_whose_navigation_fails",
                 .run =
                     [](FlowFixture& f) {
                         f.launcher_->prepare = [](ScriptedBrowser& b) { portal_down(b, true); };
                         f.gui_->start_flow();
                     },
                 .statuses = {"Starting Chrome...", "Navigating to E-Waybill portal...",
                              "Loading page failed!\n" + refused_line},
                 .records = {"[ERROR] - Navigation/Fill failed: unknown error: "
                             "net::ERR_CONNECTION_REFUSED",
                             "[WARNING] - " + refused_line}},
        // The login page answers the submission with the error page, and its reload fails.
        DownCase{
            .name = "login_submission_whose_reload_fails",
            .run =
                [](FlowFixture& f) {
                    f.hold_session("login");
                    ScriptedBrowser& browser = f.session_browser();
                    browser.element("btnLogin").on_click = [&browser] {
                        show_error_page(browser);
                        portal_down(browser, true);
                    };
                    f.gui_->submit_captcha_code("x7Kq");
                },
            .statuses = {"Submitting login credentials...", "Login failed. Reloading captcha...",
                         "Error during login submit. Reloading...",
                         "Error during login submit. Reloading...\n" + refused_line},
            .records = {saved_page("login"), "[WARNING] - " + refused_line}}),
    [](const testing::TestParamInfo<DownCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace flowtest
