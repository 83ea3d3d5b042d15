/*
 * Checks in a real browser what portal::accept_open_alert answers with and without an alert, and
 * how portal::is_logged_in_page judges a page. The login check looks for tokens in the address,
 * with a set that depends on the LoggedInCheck passed, and may then search the page's text. The
 * table of addresses pins those sets; the last test pins that the address comes before the text.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "portal/page_primitives.h"
#include "portal_browser_env.h"
#include "webdriver/errors.h"

namespace {

using portal::LoggedInCheck;

TEST(OpenAlert, AcceptedOnceWithItsText) {
    auto& session = PortalBrowserEnv::session();
    PortalBrowserEnv::open("/pages/portal_alert.html");
    // The click opens the alert. While it is open, ordinary driver commands fail, so
    // accept_open_alert has to be the next call.
    session.click(session.find(webdriver::Locator::id("open")));

    const auto answer = portal::accept_open_alert(session);
    // An ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(answer.text.has_value()) << answer.error;
    EXPECT_EQ(*answer.text, "Record saved: 42");
    EXPECT_EQ(answer.error, "");

    // Accepted: the page answers again and no alert is left.
    EXPECT_EQ(session.current_url(), PortalBrowserEnv::url("/pages/portal_alert.html"));
    const auto again = portal::accept_open_alert(session);
    EXPECT_FALSE(again.text.has_value());
    EXPECT_NE(again.error, "");
}

TEST(OpenAlert, NoneOpenGivesNoTextAndTheError) {
    auto& session = PortalBrowserEnv::session();
    PortalBrowserEnv::open("/pages/portal_alert.html");
    const auto answer = portal::accept_open_alert(session);
    // A missing alert is an answer and not an exception. The text is unset rather than empty, so
    // it cannot be confused with an alert that has no words.
    EXPECT_FALSE(answer.text.has_value());
    EXPECT_NE(answer.error, "");
}

struct TokenCase {
    const char* name;
    LoggedInCheck call_site;
    const char* path;
    bool logged_in;
};

std::ostream& operator<<(std::ostream& out, const TokenCase& row) {
    return out << row.name;
}

class LoggedInPage : public testing::TestWithParam<TokenCase> {};

TEST_P(LoggedInPage, EachCallSiteHasItsOwnTokens) {
    const auto& row = GetParam();
    auto& session = PortalBrowserEnv::session();
    PortalBrowserEnv::open(row.path);
    EXPECT_EQ(portal::is_logged_in_page(session, row.call_site), row.logged_in);
}

constexpr auto startup = LoggedInCheck::startup;
constexpr auto after_captcha = LoggedInCheck::after_captcha;
constexpr auto blank_otp = LoggedInCheck::blank_otp;
constexpr auto after_otp = LoggedInCheck::after_otp;

INSTANTIATE_TEST_SUITE_P(
    Addresses, LoggedInPage,
    testing::Values(
        TokenCase{"startup_dashboard_any_case", startup, "/plain/DashBoard.aspx", true},
        TokenCase{"startup_home", startup, "/plain/home", true},
        TokenCase{"startup_frmmain", startup, "/plain/FrmMain.aspx", true},
        TokenCase{"startup_menu", startup, "/plain/menu.aspx", true},
        TokenCase{"startup_token_in_query", startup, "/plain/x.aspx?next=reports", true},
        TokenCase{"startup_login", startup, "/plain/Login.aspx", false},
        TokenCase{"captcha_menu_alone", after_captcha, "/plain/menu.aspx", false},
        TokenCase{"captcha_mainmenu", after_captcha, "/plain/mainmenu.aspx", true},
        TokenCase{"captcha_reports", after_captcha, "/plain/Reports/list.aspx", true},
        TokenCase{"captcha_login_with_reports_text", after_captcha, "/probe/Login.aspx", true},
        TokenCase{"captcha_lowercase_text_not_probed", after_captcha, "/lowercase/Login.aspx",
                  false},
        TokenCase{"blank_otp_menu_alone", blank_otp, "/plain/menu.aspx", false},
        TokenCase{"blank_otp_reports_address", blank_otp, "/plain/reports.aspx", false},
        TokenCase{"blank_otp_reports_address_and_text", blank_otp, "/probe/reports.aspx", true},
        TokenCase{"blank_otp_home", blank_otp, "/plain/home.aspx", true},
        TokenCase{"otp_menu_alone", after_otp, "/plain/menu.aspx", false},
        TokenCase{"otp_reports", after_otp, "/plain/reports.aspx", true},
        TokenCase{"otp_dashboard", after_otp, "/plain/dashboard", true}),
    [](const testing::TestParamInfo<TokenCase>& info) { return std::string(info.param.name); });

// On /broken/ pages every XPath search fails: a token match must not search,
// and a failed search must reach the caller.
TEST(LoggedInPageProbe, RunsOnlyWhenNoTokenMatched) {
    auto& session = PortalBrowserEnv::session();
    // The address holds a startup token, so the answer comes without a search; a search on this
    // page would have thrown.
    PortalBrowserEnv::open("/broken/frmmain.aspx");
    EXPECT_TRUE(portal::is_logged_in_page(session, startup));
    // No token matches here, so the text search runs and breaks. Its error must come out as an
    // exception, because a plain false would look like a page that is not logged in.
    PortalBrowserEnv::open("/broken/Login.aspx");
    EXPECT_THROW(portal::is_logged_in_page(session, startup), webdriver::Error);
}

}  // namespace
