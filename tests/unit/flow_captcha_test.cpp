// The captcha login: the login form, the captcha picture and its refresh, and every answer
// of the portal to a captcha submission.
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <functional>

#include "flow_fixture.h"
#include "portal/login_page.h"

namespace flowtest {
namespace {

// From after to: no date chunks, so a harvest opens the report page once and ends.
constexpr const char* quick_run = "outward,user,secret,10/04/2024,09/04/2024";

const std::string captcha_prompt = "Please enter the captcha...";
const std::string submitting = "Submitting login credentials...";
const std::string otp_prompt = "OTP has been sent. Please enter it to continue.";

struct LoginCase {
    const char* name;
    std::function<void(FlowFixture&)> arrange;
    Trace expected;
    std::function<void(FlowFixture&)> check = [](FlowFixture&) {};
};

std::ostream& operator<<(std::ostream& out, const LoginCase& c) {
    return out << c.name;
}

class CaptchaSubmission : public FlowFixture, public testing::WithParamInterface<LoginCase> {};

TEST_P(CaptchaSubmission, AnswersThePortal) {
    const LoginCase& c = GetParam();
    start(quick_run);
    hold_session("login");
    c.arrange(*this);
    gui_->submit_captcha_code(" x7Kq ");
    run_posts();
    expect_trace(c.expected);
    c.check(*this);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptchaSubmission,
    testing::Values(
        LoginCase{
            .name = "refused_captcha_reloads_the_login_page",
            .arrange = [](FlowFixture& f) { f.portal_->captcha = "Hj3w"; },
            .expected = {.statuses = {submitting, "Login failed: Invalid Captcha", captcha_prompt},
                         .records = {"[WARNING] - Browser alert detected: Invalid Captcha"},
                         .pauses = cat({{4, 2, 3}, fill_login})},
            .check =
                [](FlowFixture& f) {
                    // Typed whole, blanks included, into the emptied field.
                    EXPECT_EQ(first_actions(f.session_browser(), 5),
                              (Lines{"clear txtCaptcha", "type txtCaptcha  x7Kq ", "click btnLogin",
                                     "accept alert Invalid Captcha",
                                     "navigate https://portal.test/Login.aspx"}));
                }},
        LoginCase{
            .name = "otp_notice_alert_shows_its_text_and_the_otp_panel",
            .arrange =
                [](FlowFixture& f) {
                    f.portal_->login_alert = "OTP has been SENT to your mobile";
                    f.portal_->after_login = "otp";
                },
            .expected = {.statuses = {submitting, "OTP has been SENT to your mobile", otp_prompt},
                         .records = {"[WARNING] - Browser alert detected: OTP has been SENT to "
                                     "your mobile"},
                         .progress = {40},
                         .pauses = {4, 1}},
            .check =
                [](FlowFixture& f) { EXPECT_NE(f.gui_->window().otp_panel().otpInput, nullptr); }},
        LoginCase{
            .name = "otp_notice_before_the_otp_page_waits_for_the_login_page_to_go",
            .arrange =
                [](FlowFixture& f) {
                    ScriptedBrowser& browser = f.session_browser();
                    browser.element(portal::login_button_id).on_click = [&f, &browser] {
                        browser.open_alert("OTP has been sent to your mobile");
                        browser.later(std::chrono::seconds(2),
                                      [&f, &browser] { f.portal_->show(browser, "otp"); });
                    };
                },
            .expected = {.statuses = {submitting, "OTP has been sent to your mobile", otp_prompt},
                         .records = {"[WARNING] - Browser alert detected: OTP has been sent to "
                                     "your mobile"},
                         .progress = {40},
                         .pauses = {4, 1}},
            .check =
                [](FlowFixture& f) { EXPECT_NE(f.gui_->window().otp_panel().otpInput, nullptr); }},
        LoginCase{
            .name = "otp_page_without_an_alert_shows_the_otp_panel",
            .arrange = [](FlowFixture& f) { f.portal_->after_login = "otp"; },
            .expected = {.statuses = {submitting, otp_prompt}, .progress = {40}, .pauses = {4}}},
        LoginCase{
            .name = "otp_input_found_only_by_its_xpath_counts_as_the_otp_page",
            .arrange =
                [](FlowFixture& f) {
                    f.portal_->after_login = "otp";
                    f.portal_->otp_ids = false;
                },
            .expected = {.statuses = {submitting, otp_prompt}, .progress = {40}, .pauses = {4}}},
        LoginCase{
            .name = "two_factor_page_is_passed_then_the_harvest_runs",
            .arrange = [](FlowFixture& f) { f.portal_->after_login = "mandatory2fa"; },
            .expected =
                {.statuses = cat({{submitting, "Bypassing 2FA Registration..."}, quick_harvest}),
                 .records = {"[INFO] - Mandatory 2FA page detected. Handling bypass...",
                             "[INFO] - Clicked 'Register for 2FA'", "[INFO] - Clicked 'Yes'",
                             "[INFO] - Accepted browser alert: You have opted out of 2FA "
                             "registration",
                             "[INFO] - Clicked 'Exit'", menu_first},
                 .progress = {60, 100},
                 .pauses = cat({{4}, {1, 4, 1, 4, 1.5, 1, 4}, menu_walk}),
                 .exits = {0}}},
        LoginCase{.name = "logged_in_on_a_report_page_goes_through_the_main_menu",
                  .arrange = [](FlowFixture& f) { f.portal_->after_login = "report:others"; },
                  .expected = {.statuses = cat({{submitting}, quick_harvest}),
                               .records = {leaving_reports_page, menu_first},
                               .progress = {60, 100},
                               .pauses = cat({{4, 2}, menu_walk}),
                               .exits = {0}},
                  .check =
                      [](FlowFixture& f) {
                          const Lines& actions = f.session_browser().actions;
                          EXPECT_NE(std::find(actions.begin(), actions.end(),
                                              "navigate https://portal.test/mainmenu.aspx"),
                                    actions.end());
                      }},
        LoginCase{.name = "reports_text_alone_counts_as_logged_in",
                  .arrange = [](FlowFixture& f) { f.portal_->after_login = "welcome"; },
                  .expected = {.statuses = cat({{submitting}, quick_harvest}),
                               .records = {menu_first},
                               .progress = {60, 100},
                               .pauses = cat({{4}, menu_walk}),
                               .exits = {0}}},
        LoginCase{
            .name = "still_on_the_login_page_reloads_it",
            .arrange = [](FlowFixture& f) { f.portal_->after_login = "login"; },
            .expected = {.statuses = {submitting, "Login failed. Reloading captcha...",
                                      captcha_prompt},
                         .records = {"[WARNING] - Still on login page, re-attempting captcha..."},
                         .pauses = cat({{4, 3}, fill_login})}},
        LoginCase{.name = "unreadable_page_reloads_the_login_page",
                  .arrange =
                      [](FlowFixture& f) {
                          f.portal_->after_login = "blank";
                          f.session_browser().failing_commands["current_url"] =
                              "javascript error: the page's script broke";
                      },
                  .expected = {.statuses = {submitting, "Error during login submit. Reloading...",
                                            captcha_prompt},
                               .records = {"[ERROR] - Error during captcha submission: javascript "
                                           "error: the page's script broke",
                                           saved_page("login")},
                               .pauses = cat({{4, 3}, fill_login})}},
        LoginCase{
            .name = "browser_gone_after_the_click_stops_the_flow",
            .arrange =
                [](FlowFixture& f) {
                    ScriptedBrowser& browser = f.session_browser();
                    browser.element("btnLogin").on_click = [&browser] { browser.go_unreachable(); };
                },
            .expected = {.statuses = {submitting, "Error during login submit. Reloading..."},
                         .records = {"[ERROR] - Error during captcha submission: current_url "
                                     "http://127.0.0.1:9515: Failed to connect to 127.0.0.1 port "
                                     "9515 after 0 ms: Couldn't connect to server: Connection "
                                     "refused",
                                     "[WARNING] - Could not save the page for diagnosis (login): "
                                     "the browser did not answer: alert_text "
                                     "http://127.0.0.1:9515: Failed to connect to 127.0.0.1 port "
                                     "9515 after 0 ms: Couldn't connect to server: Connection "
                                     "refused"},
                         .pauses = {4}}},
        LoginCase{
            // The harvest answers its own failure: no new login, which would fail the same way.
            .name = "harvest_failure_stops_without_a_new_login",
            .arrange =
                [](FlowFixture& f) {
                    f.portal_->after_login = "mainmenu";
                    f.portal_->menu_present = false;
                },
            .expected = {.statuses = {submitting, "Preparing report extraction...",
                                      "Download stopped with errors. See the log."},
                         .records = cat({outward_menu_missing,
                                         {"[ERROR] - The harvest stopped: None of the elements "
                                          "matching XPaths were found."}}),
                         .progress = {60},
                         .pauses = {4, 2, 2}}},
        LoginCase{
            .name = "alert_left_open_before_the_submission_is_accepted_first",
            .arrange =
                [](FlowFixture& f) {
                    f.portal_->after_login = "otp";
                    f.session_browser().open_alert("Your session has expired");
                },
            .expected = {.statuses = {submitting, otp_prompt}, .progress = {40}, .pauses = {4}},
            .check =
                [](FlowFixture& f) {
                    EXPECT_EQ(f.session_browser().actions.front(),
                              "accept alert Your session has expired");
                }}),
    [](const testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.name); });

// The login form and the captcha picture: filling, capturing and refreshing.
class LoginPage : public FlowFixture,
                  public testing::WithParamInterface<std::pair<LoginCase, int>> {};

enum Act { reenter = 0, refresh = 1 };

TEST_P(LoginPage, FillsCapturesAndRefreshes) {
    const auto& [c, act] = GetParam();
    start(quick_run);
    hold_session("login");
    c.arrange(*this);
    if (act == reenter) {
        gui_->start_flow_reenter();
    } else {
        gui_->refresh_captcha();
    }
    run_posts();
    expect_trace(c.expected);
    c.check(*this);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoginPage,
    testing::Values(
        std::pair{LoginCase{.name = "form_filled_and_captcha_shown_at_200_by_60",
                            .arrange = [](FlowFixture&) {},
                            .expected = {.statuses = {captcha_prompt}, .pauses = fill_login},
                            .check =
                                [](FlowFixture& f) {
                                    ASSERT_NE(f.gui_->window().captcha_panel().captchaImage,
                                              nullptr);
                                    const QPixmap picture =
                                        f.gui_->window().captcha_panel().captchaImage->pixmap();
                                    EXPECT_EQ(picture.size(), QSize(200, 60));
                                    EXPECT_TRUE(
                                        f.gui_->window().captcha_panel().captchaInput->hasFocus() ||
                                        f.gui_->window().mainwindow()->focusWidget() ==
                                            f.gui_->window().captcha_panel().captchaInput);
                                }},
                  reenter},
        std::pair{
            LoginCase{.name = "form_missing_stops_after_15_seconds",
                      .arrange = [](FlowFixture& f) { f.show_in_session("blank"); },
                      .expected = {.statuses = {"Failed to reload login inputs."},
                                   .records = {"[ERROR] - Re-fill failed: timed out after 15000 ms",
                                               saved_page("login")}},
                      .check =
                          [](FlowFixture& f) {
                              EXPECT_EQ(f.pauser_->elapsed, std::chrono::seconds(15));
                              EXPECT_EQ(f.gui_->window().captcha_panel().captchaImage, nullptr);
                          }},
            reenter},
        std::pair{LoginCase{.name = "field_that_refuses_keys_is_filled_by_script",
                            .arrange =
                                [](FlowFixture& f) {
                                    f.session_browser().element("txt_password").refuses_keys = true;
                                },
                            .expected = {.statuses = {captcha_prompt}, .pauses = {0.2, 0.2, 0.2}},
                            .check =
                                [](FlowFixture& f) {
                                    const Lines& actions = f.session_browser().actions;
                                    EXPECT_EQ(actions.back(), "fill txt_password secret");
                                }},
                  reenter},
        std::pair{LoginCase{.name = "captcha_that_cannot_be_captured_stops_without_a_panel",
                            .arrange =
                                [](FlowFixture& f) { f.session_browser().screenshots_fail = true; },
                            .expected = {.statuses = {"Failed to get captcha from page."},
                                         .records = {"[ERROR] - Failed to load captcha image: "
                                                     "unknown error: cannot take screenshot",
                                                     saved_page("captcha")},
                                         .pauses = fill_login},
                            .check =
                                [](FlowFixture& f) {
                                    EXPECT_EQ(f.gui_->window().captcha_panel().captchaImage,
                                              nullptr);
                                }},
                  reenter},
        // The panel stands with the picture of before; the reload draws another one.
        std::pair{
            LoginCase{.name = "refresh_shows_a_new_picture",
                      .arrange =
                          [](FlowFixture& f) {
                              QImage before(200, 60, QImage::Format_RGB32);
                              before.fill(Qt::black);
                              f.gui_->show_captcha_ui(before);
                              ScriptedBrowser& browser = f.session_browser();
                              browser.on_captcha_reload = [&browser] {
                                  browser.element(portal::captcha_image_id).colour = 0xC04020;
                              };
                          },
                      .expected = {.statuses = {captcha_prompt, "Refreshing captcha...",
                                                "Captcha refreshed. Please enter the "
                                                "captcha..."},
                                   .pauses = {1}},
                      .check =
                          [](FlowFixture& f) {
                              EXPECT_EQ(f.session_browser().actions, (Lines{"reload captcha"}));
                              ASSERT_NE(f.gui_->window().captcha_panel().captchaImage, nullptr);
                              const QImage shown =
                                  f.gui_->window().captcha_panel().captchaImage->pixmap().toImage();
                              EXPECT_EQ(shown.size(), QSize(200, 60));
                              EXPECT_EQ(shown.pixelColor(100, 30), QColor(0xC0, 0x40, 0x20));
                          }},
            refresh},
        std::pair{
            LoginCase{
                .name = "refresh_whose_picture_never_loads_gives_up_after_10_s",
                .arrange = [](FlowFixture& f) { f.session_browser().captcha_complete = false; },
                .expected = {.statuses = {"Refreshing captcha...", "Failed to refresh captcha."},
                             .records = {"[ERROR] - Failed to refresh captcha: timed "
                                         "out after 10000 ms",
                                         saved_page("captcha")}},
                .check =
                    [](FlowFixture& f) {
                        EXPECT_EQ(f.pauser_->elapsed, std::chrono::seconds(10));
                    }},
            refresh}),
    [](const testing::TestParamInfo<std::pair<LoginCase, int>>& info) {
        return std::string(info.param.first.name);
    });

}  // namespace
}  // namespace flowtest
