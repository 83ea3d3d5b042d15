/*
 * Tells a logged-in page from the login form by the browser's address and by elements on the page.
 * Both tests look at the lower-cased address first and search the document only when the address
 * has not settled the answer, so a match there saves an element search.
 */
#include <map>

#include "platform/ascii_case.h"
#include "portal/page_primitives.h"
#include "webdriver/browser.h"

namespace portal {

// A call site without a row makes at() throw std::out_of_range, so a new enumerator needs its own
// row. The reference stays valid because the map is static.
const std::vector<std::string>& logged_in_tokens(LoggedInCheck call_site) {
    // Only start-up counts "menu"; the blank-OTP check leaves out "reports".
    static const std::map<LoggedInCheck, std::vector<std::string>> tokens = {
        {LoggedInCheck::startup, {"dashboard", "home", "frmmain", "menu", "mainmenu", "reports"}},
        {LoggedInCheck::after_captcha, {"dashboard", "home", "frmmain", "mainmenu", "reports"}},
        {LoggedInCheck::blank_otp, {"dashboard", "home", "frmmain", "mainmenu"}},
        {LoggedInCheck::after_otp, {"dashboard", "home", "frmmain", "mainmenu", "reports"}},
    };
    return tokens.at(call_site);
}

bool reports_probe_finds(webdriver::Browser& driver) {
    return !driver.find_all(webdriver::Locator::xpath(reports_text_probe)).empty();
}

// A token may match anywhere in the address: "home" also matches ".../homepage.aspx". The address
// must arrive lower-cased, as the tokens are.
bool is_logged_in_page(webdriver::Browser& driver, const std::string& lowered_address,
                       LoggedInCheck call_site) {
    for (const auto& token : logged_in_tokens(call_site)) {
        if (lowered_address.find(token) != std::string::npos) {
            return true;
        }
    }
    return reports_probe_finds(driver);
}

bool is_login_page(webdriver::Browser& driver) {
    if (platform::ascii_lower(driver.current_url()).find("login.aspx") != std::string::npos) {
        return true;
    }
    return !driver.find_all(webdriver::Locator::id(login_form_user_field_id)).empty();
}

bool is_logged_in_page(webdriver::Browser& driver, LoggedInCheck call_site) {
    return is_logged_in_page(driver, platform::ascii_lower(driver.current_url()), call_site);
}

}  // namespace portal
