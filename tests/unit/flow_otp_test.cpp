// The OTP submission's answers and the two-factor registration pages.
#include <chrono>
#include <functional>

#include "flow_fixture.h"

namespace flowtest {
namespace {

// From after to: no date chunks, so a harvest opens the report page once and ends.
constexpr const char* quick_run = "outward,user,secret,09/04/2024,09/04/2024";

// The first status of every OTP case, shown before the program looks at the page, so it is there
// even when no input is found.
const std::string submitting = "Submitting OTP...";
// The statuses that follow a rejected OTP: the flow goes back to launching a browser and ends at
// the captcha, where it needs the user again.
const Lines restart = {"OTP Verification Failed! Reloading...", "Starting Chrome...",
                       "Navigating to E-Waybill portal...", "Please enter the captcha..."};
// The launch happens even though the first session still exists, because the flow starts over from
// the port check.
const Lines relaunch_records = {"[INFO] - Chrome port 9222 is not open. Starting a new instance...",
                                "[INFO] - Starting new Chrome instance. HEADLESS=False"};
// The records of a complete bypass, in click order. The alert is raised by Yes and has to be
// accepted before Exit, since an open alert blocks further commands to the page.
const Lines mandatory_records = {
    "[INFO] - Mandatory 2FA page detected. Handling bypass...",
    "[INFO] - Clicked 'Register for 2FA'", "[INFO] - Clicked 'Yes'",
    "[INFO] - Accepted browser alert: You have opted out of 2FA registration",
    "[INFO] - Clicked 'Exit'"};
// Each of the three clicks accounts for a 1 and a 4, and the 1.5 falls between Yes and Exit. The
// case without a Register button shows the split: it loses the first pair and expects 1, 4, 1.5,
// 1, 4.
const Pauses mandatory_pauses = {1, 4, 1, 4, 1.5, 1, 4};

// One row of either suite below. The rows use designated initialisers, so their fields must be
// named in the order declared here, and a field left out keeps its default. `otp_text` matters
// only to OtpSubmission; the two-factor cases never submit a code.
struct PageCase {
    const char* name;
    const char* page;  // what the session shows when the step begins
    std::function<void(FlowFixture&)> arrange;
    Trace expected;
    // Does nothing by default, so the tests can call it without asking whether a case has set it;
    // an empty std::function would throw.
    std::function<void(FlowFixture&)> check = [](FlowFixture&) {};
    const char* otp_text = "246810";  // the OTP the portal accepts
};

// GoogleTest prints a failing case's parameter through this operator; without it the message would
// show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const PageCase& c) {
    return out << c.name;
}

// Becomes the last part of the test's name. GoogleTest accepts only letters, digits and
// underscores there and needs each name to be unique within its suite.
std::string name_of(const testing::TestParamInfo<PageCase>& info) {
    return info.param.name;
}

// An accepted OTP on the OTP page, then a harvest of one day.
const Trace accepted_otp_harvest = {.statuses = cat({{submitting}, one_day_harvest}),
                                    .records = cat({{menu_first}, one_day_saved}),
                                    .progress = {60, 100, 100},
                                    .pauses = cat({{5}, menu_walk, chunk_export}),
                                    .exits = {0}};

// Looks at the first three actions only, as the harvest that follows adds its own. The case whose
// page is replaced during the clear uses this check too, so the attempt that was cut short must
// not show up as a second clear or a doubled code.
void otp_typed_once(FlowFixture& f) {
    EXPECT_EQ(first_actions(f.session_browser(), 3),
              (Lines{"clear OtpTxt", "type OtpTxt 246810", "click btnsubmit"}));
}

class OtpSubmission : public FlowFixture, public testing::WithParamInterface<PageCase> {};

// Drives one submission from a session that already shows the case's page. `arrange` comes after
// hold_session because some cases alter the elements of the page in that session, and before the
// submission because the hooks have to be in place when the first command arrives. The posts run
// before the trace is compared, so that whatever the step posted is part of it.
TEST_P(OtpSubmission, AnswersThePortal) {
    const PageCase& c = GetParam();
    start(quick_run);
    hold_session(c.page);
    c.arrange(*this);
    gui_->submit_otp_code(c.otp_text);
    run_posts();
    expect_trace(c.expected);
    c.check(*this);
}

// The cases fall into three outcomes. An accepted code, or a blank one on a page that is already
// logged in, runs the one-day harvest and exits with 0. A code the portal rejects, including a
// blank one typed on the OTP page, starts the login again and lists no exit. A missing input or an
// unexpected alert ends with "Error during OTP submit." and a saved page. Wherever the button is
// clicked the pauses begin with 5, so their absence shows that nothing was submitted.
INSTANTIATE_TEST_SUITE_P(
    Cases, OtpSubmission,
    testing::Values(
        PageCase{.name = "accepted_otp_starts_the_harvest",
                 .page = "otp",
                 .arrange = [](FlowFixture&) {},
                 .expected = accepted_otp_harvest,
                 .check = otp_typed_once},
        PageCase{.name = "otp_page_replaced_under_the_typing_is_filled_again",
                 .page = "otp",
                 .arrange =
                     [](FlowFixture& f) {
                         // The page renders itself again after the program found its field.
                         ScriptedBrowser& browser = f.session_browser();
                         // Fires just before the first clear, when the program already holds the
                         // field it found, and that field then belongs to a page that is gone. The
                         // hook works once, so the second attempt finds the new field and
                         // completes.
                         browser.before_command_once["clear"] = [&f, &browser] {
                             f.portal_->show(browser, "otp");
                         };
                     },
                 .expected = accepted_otp_harvest,
                 .check = otp_typed_once},
        PageCase{.name = "accepted_otp_on_a_report_page_goes_through_the_main_menu",
                 .page = "otp",
                 .arrange = [](FlowFixture& f) { f.portal_->after_otp = "report:inward"; },
                 .expected = {.statuses = cat({{submitting}, one_day_harvest}),
                              .records = cat({{leaving_reports_page, menu_first}, one_day_saved}),
                              .progress = {60, 100, 100},
                              .pauses = cat({{5, 2}, menu_walk, chunk_export}),
                              .exits = {0}}},
        PageCase{.name = "otp_then_two_factor_page_then_the_harvest",
                 .page = "otp",
                 .arrange = [](FlowFixture& f) { f.portal_->after_otp = "mandatory2fa"; },
                 .expected = {.statuses = cat({{submitting, "Bypassing 2FA Registration..."},
                                               one_day_harvest}),
                              .records = cat({mandatory_records, {menu_first}, one_day_saved}),
                              .progress = {60, 100, 100},
                              .pauses = cat({{5}, mandatory_pauses, menu_walk, chunk_export}),
                              .exits = {0}}},
        PageCase{
            .name = "rejected_otp_opens_the_login_page_and_starts_again",
            .page = "otp",
            .arrange = [](FlowFixture&) {},
            .expected = {.statuses = cat({{submitting}, restart}),
                         .records = relaunch_records,
                         .progress = {20},
                         .pauses = cat({{5, 2}, open_portal, fill_login})},
            .check =
                [](FlowFixture& f) {
                    // The first browser stays open on the login page beside the new one.
                    ASSERT_EQ(f.launcher_->opened.size(), 1u);
                    // The program's session must have moved to the new browser, or the next steps
                    // would act on the one whose code was rejected.
                    EXPECT_EQ(f.gui_->browser().session().get(), &f.opened_browser());
                },
            .otp_text = "999999"},
        PageCase{.name = "blank_otp_on_a_logged_in_page_goes_straight_to_the_harvest",
                 .page = "mainmenu",
                 .arrange = [](FlowFixture&) {},
                 .expected = {.statuses = cat({{submitting}, one_day_harvest}),
                              .records = cat({{menu_first}, one_day_saved}),
                              .progress = {60, 100, 100},
                              .pauses = cat({menu_walk, chunk_export}),
                              .exits = {0}},
                 .otp_text = " \t "},
        PageCase{.name = "blank_otp_elsewhere_is_typed_as_it_is",
                 .page = "otp",
                 .arrange = [](FlowFixture&) {},
                 .expected = {.statuses = cat({{submitting}, restart}),
                              .records = relaunch_records,
                              .progress = {20},
                              .pauses = cat({{5, 2}, open_portal, fill_login})},
                 .otp_text = "  "},
        PageCase{.name = "otp_input_without_its_id_is_found_by_xpath",
                 .page = "otp",
                 .arrange = [](FlowFixture& f) { f.portal_->otp_ids = false; },
                 .expected = {.statuses = cat({{submitting}, one_day_harvest}),
                              .records = cat({{menu_first}, one_day_saved}),
                              .progress = {60, 100, 100},
                              .pauses = cat({{5}, menu_walk, chunk_export}),
                              .exits = {0}}},
        PageCase{
            .name = "no_otp_input_at_all_stops_the_flow",
            .page = "blank",
            .arrange = [](FlowFixture&) {},
            .expected = {.statuses = {submitting, "Error during OTP submit."},
                         .records = {"[ERROR] - Error during OTP submission: no such element: "
                                     "Unable to locate element (By.xpath: //input[contains(@id, "
                                     "'otp') or contains(@name, 'otp') or contains(@placeholder, "
                                     "'OTP') or contains(@id, 'OtpTxt')])",
                                     saved_page("otp")}}},
        PageCase{.name = "alert_after_the_otp_click_is_not_accepted_and_stops_the_flow",
                 .page = "otp",
                 .arrange =
                     [](FlowFixture& f) {
                         // Replaces the button's click handler, so the portal never judges the
                         // code 246810 and the alert is the only answer. The flow must not accept
                         // it: its text has to reach the error record, and the 5 after the click
                         // is the only pause.
                         ScriptedBrowser& browser = f.session_browser();
                         browser.element("btnsubmit").on_click = [&browser] {
                             browser.open_alert("OTP expired");
                         };
                     },
                 .expected = {.statuses = {submitting, "Error during OTP submit."},
                              .records = {"[ERROR] - Error during OTP submission: unexpected alert "
                                          "open: {Alert text : OTP expired}",
                                          saved_page("otp")},
                              .pauses = {5}}}),
    name_of);

// Calls the two-factor step by itself, without an OTP submission before it, so the traces end with
// the bypass and hold no harvest.
class TwoFactorPage : public FlowFixture, public testing::WithParamInterface<PageCase> {};

// Follows the same order as the OTP test: the page is shown, then altered, then handled, and the
// posts run before the trace is compared.
TEST_P(TwoFactorPage, IsClickedThrough) {
    const PageCase& c = GetParam();
    start(quick_run);
    hold_session(c.page);
    c.arrange(*this);
    gui_->handle_mandatory_2fa();
    run_posts();
    expect_trace(c.expected);
    c.check(*this);
}

// The address decides the path: the SMS page gets Exit alone, the mandatory page gets Register,
// Yes and Exit. A button that cannot be clicked does not stop the step. It costs a wait of 5000
// ms, a warning and a saved page, and the next button is still tried.
INSTANTIATE_TEST_SUITE_P(
    Cases, TwoFactorPage,
    testing::Values(
        PageCase{.name = "mandatory_page_register_yes_alert_exit",
                 .page = "mandatory2fa",
                 .arrange = [](FlowFixture&) {},
                 .expected = {.statuses = {"Bypassing 2FA Registration..."},
                              .records = mandatory_records,
                              .pauses = mandatory_pauses},
                 .check =
                     [](FlowFixture& f) {
                         // The records only show that Exit was clicked; the address shows that the
                         // portal answered and the main menu is open.
                         EXPECT_EQ(f.session_browser().current_url(),
                                   ScriptedPortal::address("mainmenu"));
                     }},
        PageCase{.name = "sms_page_exit_only",
                 .page = "sms2freg",
                 .arrange = [](FlowFixture&) {},
                 .expected = {.statuses = {"Bypassing 2FA Registration (SMS)..."},
                              .records = {"[INFO] - SMS 2FA page detected. Clicking Exit...",
                                          "[INFO] - Clicked 'Exit'"},
                              .pauses = {1, 4}}},
        PageCase{.name = "exit_answered_late_is_waited_for",
                 .page = "sms2freg",
                 .arrange =
                     [](FlowFixture& f) {
                         // The main menu appears three seconds after the click instead of at once.
                         // The expected trace is the same as for a prompt answer, so only the
                         // check of the address can tell whether the step returned too early.
                         ScriptedBrowser& browser = f.session_browser();
                         browser.element("Exit").on_click = [&f, &browser] {
                             browser.later(std::chrono::seconds(3), [&f, &browser] {
                                 f.portal_->show(browser, "mainmenu");
                             });
                         };
                     },
                 .expected = {.statuses = {"Bypassing 2FA Registration (SMS)..."},
                              .records = {"[INFO] - SMS 2FA page detected. Clicking Exit...",
                                          "[INFO] - Clicked 'Exit'"},
                              .pauses = {1, 4}},
                 .check =
                     [](FlowFixture& f) {
                         // The caller reads the address next: it must be the new page's.
                         EXPECT_EQ(f.session_browser().current_url(),
                                   ScriptedPortal::address("mainmenu"));
                     }},
        PageCase{.name = "address_with_both_tokens_is_the_sms_page",
                 .page = "mandatory2fa",
                 .arrange =
                     [](FlowFixture& f) {
                         // The session was opened on the mandatory page and gets an address that
                         // names the SMS page in its path and the mandatory page in its query. A
                         // test for the mandatory token first would take the wrong path, so this
                         // case fixes the order of the two.
                         f.session_browser().readdress(
                             "https://portal.test/SMS2FReg.aspx?back=Mandatory2FA.aspx");
                     },
                 .expected = {.statuses = {"Bypassing 2FA Registration (SMS)..."},
                              .records = {"[INFO] - SMS 2FA page detected. Clicking Exit...",
                                          "[INFO] - Clicked 'Exit'"},
                              .pauses = {1, 4}},
                 .check =
                     [](FlowFixture& f) {
                         // Counts over the whole list of actions, because a click on Register
                         // would be wrong at any point, not only as the first one.
                         const Lines& actions = f.session_browser().actions;
                         EXPECT_EQ(std::count(actions.begin(), actions.end(), "click Register"), 0);
                     }},
        PageCase{
            .name = "missing_register_button_still_tries_yes_and_exit",
            .page = "mandatory2fa",
            .arrange =
                [](FlowFixture& f) {
                    // The page is shown again after the button is taken away, because hold_session
                    // had opened it before `arrange` ran. Register then times out, while Yes, its
                    // alert and Exit go on as usual.
                    f.portal_->missing_buttons = {"register"};
                    f.show_in_session("mandatory2fa");
                },
            .expected = {.statuses = {"Bypassing 2FA Registration..."},
                         .records = {"[INFO] - Mandatory 2FA page detected. Handling bypass...",
                                     "[WARNING] - Could not click 'Register for 2FA': timed "
                                     "out after 5000 ms",
                                     saved_page("twofactor"), "[INFO] - Clicked 'Yes'",
                                     "[INFO] - Accepted browser alert: You have opted out of "
                                     "2FA registration",
                                     "[INFO] - Clicked 'Exit'"},
                         .pauses = {1, 4, 1.5, 1, 4}}},
        PageCase{
            .name = "no_button_clickable_costs_three_waits_and_three_warnings",
            .page = "mandatory2fa",
            .arrange =
                [](FlowFixture& f) {
                    // With all three buttons gone, the waits are 3 x 5 s, and the check wants
                    // exactly 15 s on the clock: a failed click must add no pause of its own. No
                    // alert record is expected either, as Yes was never clicked. Each failure
                    // saves its own page, numbered 2 and 3 after the first.
                    f.portal_->missing_buttons = {"register", "yes", "exit"};
                    f.show_in_session("mandatory2fa");
                },
            .expected = {.statuses = {"Bypassing 2FA Registration..."},
                         .records = {"[INFO] - Mandatory 2FA page detected. Handling bypass...",
                                     "[WARNING] - Could not click 'Register for 2FA': timed "
                                     "out after 5000 ms",
                                     saved_page("twofactor"),
                                     "[WARNING] - Could not click 'Yes': timed out after 5000 "
                                     "ms",
                                     saved_page("twofactor", 2),
                                     "[WARNING] - Could not click 'Exit': timed out after "
                                     "5000 ms",
                                     saved_page("twofactor", 3)}},
            .check =
                [](FlowFixture& f) { EXPECT_EQ(f.pauser_->elapsed, std::chrono::seconds(15)); }},
        PageCase{.name = "sms_page_whose_exit_fails_checks_for_an_alert_then_warns",
                 .page = "sms2freg",
                 .arrange =
                     [](FlowFixture& f) {
                         // No alert is open here, so the failed click ends in the warning. Its
                         // text names the SMS page, unlike the warning for Exit on the mandatory
                         // page, so the log tells the two apart.
                         f.portal_->missing_buttons = {"exit"};
                         f.show_in_session("sms2freg");
                     },
                 .expected = {.statuses = {"Bypassing 2FA Registration (SMS)..."},
                              .records = {"[INFO] - SMS 2FA page detected. Clicking Exit...",
                                          "[WARNING] - Could not click 'Exit' on SMS 2FA page: "
                                          "timed out after 5000 ms",
                                          saved_page("twofactor")}}},
        PageCase{.name = "unreadable_address_is_logged_and_returns",
                 .page = "mandatory2fa",
                 .arrange =
                     [](FlowFixture& f) {
                         // Without the address the step cannot tell which page it is on, so it
                         // shows no status and clicks nothing. The failure must end in the log
                         // with a saved page; an exception that left handle_mandatory_2fa would
                         // fail the test.
                         f.session_browser().failing_commands["current_url"] =
                             "javascript error: broken page";
                     },
                 .expected = {.records = {"[ERROR] - Error handling mandatory 2FA: javascript "
                                          "error: broken page",
                                          saved_page("twofactor")}}}),
    name_of);

}  // namespace
}  // namespace flowtest
