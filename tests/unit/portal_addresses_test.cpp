/*
 * Checks how the portal's addresses are derived from a home address, given directly or through
 * EWAYBILL_HOME_URL, and which error texts count as an unreachable browser. The table of addresses
 * drives one parameterised test that either compares the three resulting pages or expects a
 * refusal. The environment tests change a variable of the whole process, so their fixture saves it
 * first and puts it back afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "portal/page_primitives.h"
#include "portal/portal_addresses.h"

namespace {

struct AddressCase {
    const char* name;
    std::string home_url;
    std::string home;  // empty: the value is refused
};

class PortalAddressRules : public testing::TestWithParam<AddressCase> {};

TEST_P(PortalAddressRules, GivesBaseLoginAndMenuOrRefuses) {
    const auto& row = GetParam();
    // FAIL returns from the test at once, so an accepted bad value is reported there; a refused
    // one goes on to the check of the message.
    if (row.home.empty()) {
        try {
            portal::portal_addresses_from(row.home_url);
            FAIL() << "accepted " << row.home_url;
        } catch (const portal::InvalidPortalAddress& error) {
            // The record must name the value the user wrote.
            EXPECT_NE(std::string(error.what()).find("\"" + row.home_url + "\""), std::string::npos)
                << error.what();
        }
        return;
    }
    const auto addresses = portal::portal_addresses_from(row.home_url);
    EXPECT_EQ(addresses.home, row.home);
    // The page names are appended directly, so home must end in a slash. For the row path_kept the
    // added slash is what keeps "portal" as a folder in front of Login.aspx.
    EXPECT_EQ(addresses.login, row.home + "Login.aspx");
    EXPECT_EQ(addresses.mainmenu, row.home + "mainmenu.aspx");
}

// Each row's name becomes part of the test's name, so it must be unique and hold just letters,
// digits and underscores. The capitals row shows that the scheme is recognised in any letter case
// but handed on as written.
INSTANTIATE_TEST_SUITE_P(
    Values, PortalAddressRules,
    testing::Values(
        AddressCase{"portal_default", "https://ewaybillgst.gov.in/", "https://ewaybillgst.gov.in/"},
        AddressCase{"slash_added", "https://ewaybillgst.gov.in", "https://ewaybillgst.gov.in/"},
        AddressCase{"plain_http_with_port", "http://127.0.0.1:8080", "http://127.0.0.1:8080/"},
        AddressCase{"path_kept", "http://127.0.0.1:8080/portal", "http://127.0.0.1:8080/portal/"},
        AddressCase{"scheme_in_capitals", "HTTPS://Example.org/", "HTTPS://Example.org/"},
        AddressCase{"ftp", "ftp://x", ""}, AddressCase{"no_scheme", "ewaybill.gov.in", ""},
        AddressCase{"empty", "", ""}, AddressCase{"scheme_only", "https://", ""},
        AddressCase{"no_host", "http:///Login.aspx", ""},
        AddressCase{"scheme_without_slashes", "https:ewaybill.gov.in", ""},
        AddressCase{"blank_inside", "https://ewaybill gst.gov.in/", ""},
        AddressCase{"file", "file:///home/x/", ""}),
    [](const testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

// Restores EWAYBILL_HOME_URL as the test found it.
class HomeUrlVariable : public testing::Test {
  protected:
    void SetUp() override {
        // Copied into a string because the pointer from getenv may no longer be valid once a test
        // calls setenv.
        if (const char* value = std::getenv("EWAYBILL_HOME_URL")) {
            saved_ = value;
        }
    }
    void TearDown() override {
        // The optional tells a variable that was unset from one set to an empty text, so each is
        // restored as it was.
        if (saved_) {
            setenv("EWAYBILL_HOME_URL", saved_->c_str(), 1);
        } else {
            unsetenv("EWAYBILL_HOME_URL");
        }
    }
    std::optional<std::string> saved_;
};

TEST_F(HomeUrlVariable, AbsentOrEmptyGivesThePortal) {
    unsetenv("EWAYBILL_HOME_URL");
    EXPECT_EQ(portal::portal_addresses_from_environment().login,
              "https://ewaybillgst.gov.in/Login.aspx");
    // An empty variable counts as absent and gives the default portal, whereas
    // portal_addresses_from itself refuses an empty text, as the table's "empty" row shows.
    setenv("EWAYBILL_HOME_URL", "", 1);
    EXPECT_EQ(portal::portal_addresses_from_environment().mainmenu,
              "https://ewaybillgst.gov.in/mainmenu.aspx");
}

TEST_F(HomeUrlVariable, SetValueIsUsedAndChecked) {
    setenv("EWAYBILL_HOME_URL", "http://127.0.0.1:5000", 1);
    EXPECT_EQ(portal::portal_addresses_from_environment().login,
              "http://127.0.0.1:5000/Login.aspx");
    // A value that was set but is wrong must throw and not fall back to the default, or the run
    // would go to a portal the user did not name.
    setenv("EWAYBILL_HOME_URL", "ftp://x", 1);
    EXPECT_THROW(portal::portal_addresses_from_environment(), portal::InvalidPortalAddress);
}

TEST(UnreachableBrowser, RefusedInAnyLetterCase) {
    // The whole word "refused" decides, in any letter case and wherever it stands. "refuse" is too
    // short, and a timeout does not count as unreachable.
    const struct {
        const char* text;
        bool unreachable;
    } rows[] = {
        {"Failed to connect to 127.0.0.1 port 4444: Connection refused", true},
        {"CONNECTION REFUSED", true},
        {"connect: ReFuSeD", true},
        {"refused", true},
        {"no such alert", false},
        {"Operation timed out", false},
        {"refuse", false},
        {"", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(portal::is_unreachable_browser(row.text), row.unreachable) << row.text;
    }
}

}  // namespace
