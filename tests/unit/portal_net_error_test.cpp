// Which pages are the browser's own error pages, and the code each shows.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "portal/net_error.h"

namespace {

// Runs net_error_in over a table of page addresses and page texts and compares the optional it
// returns, so an ordinary page must give nullopt and not an empty string.
TEST(NetError, TakenFromTheBrowsersErrorPage) {
    struct Case {
        const char* name;
        std::string address;
        std::string text;
        std::optional<std::string> error;
    };
    const std::string portal = "https://ewaybillgst.gov.in/Login.aspx";
    // An error code counts even under the portal's own address, while the browser's error address,
    // in either letter case, counts even without a code and then gives a fixed text. A code must
    // stand as a word: MY_ERR_X and a bare ERR_ give nothing.
    const Case cases[] = {
        {"refused, on Chrome's error address", "chrome-error://chromewebdata/",
         "This site can't be reached\n127.0.0.1 refused to "
         "connect.\nERR_CONNECTION_REFUSED\nReload",
         "ERR_CONNECTION_REFUSED"},
        {"name not resolved, under the address asked for", portal,
         "This site can't be reached\nDNS_PROBE_FINISHED_NXDOMAIN\nERR_NAME_NOT_RESOLVED",
         "ERR_NAME_NOT_RESOLVED"},
        {"certificate interstitial", "chrome-error://chromewebdata/",
         "Your connection is not private\nNET::ERR_CERT_AUTHORITY_INVALID",
         "NET::ERR_CERT_AUTHORITY_INVALID"},
        {"error address without a code", "CHROME-ERROR://chromewebdata/", "Aw, Snap!",
         "no error code shown"},
        {"the portal's own page", portal, "Login\nUsername\nPassword\nCaptcha", std::nullopt},
        {"a word that only holds ERR_", portal, "FIELD_ERR_CODE MY_ERR_X ERR_", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(portal::net_error_in(c.address, c.text), c.error) << c.name;
    }
}

}  // namespace
