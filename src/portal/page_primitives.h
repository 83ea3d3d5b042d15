#pragma once

#include <optional>
#include <string>
#include <vector>

#include "webdriver/locator.h"

namespace webdriver {
class Browser;
}

namespace portal {

class Pauser;

inline constexpr const char* reports_text_probe =
    "//*[contains(text(), 'Reports') or contains(text(), 'REPORTS')]";
inline constexpr const char* scroll_into_view_script = "arguments[0].scrollIntoView(true);";

// Typing mode (use_js false) or date mode (use_js true).
void safe_fill(webdriver::Browser& driver, Pauser& pauser, const webdriver::ElementRef& element,
               const std::string& value, bool use_js = false);

// The XPaths as one union expression, which finds their matches in document order.
std::string xpath_union(const std::vector<std::string>& xpaths);

// Clicks the first clickable element of the list; throws std::runtime_error
// "None of the elements matching XPaths were found." when nothing could be clicked.
bool find_and_click(webdriver::Browser& driver, Pauser& pauser,
                    const std::vector<std::string>& xpaths, double timeout = 5);

// Open-alert acceptance: the alert's text once accepted, or no text and the
// error that showed no alert was open.
struct AlertAnswer {
    std::optional<std::string> text;
    std::string error;
};
// Once it answers, no alert is open: one that opens as another is accepted is accepted too.
AlertAnswer accept_open_alert(webdriver::Browser& driver);
// Accepts alerts until none is open, and answers how many; throws when the page keeps opening
// them.
int accept_until_gone(webdriver::Browser& driver);

// Each call site of the logged-in page test passes its own address tokens.
enum class LoggedInCheck { startup, after_captcha, blank_otp, after_otp };
const std::vector<std::string>& logged_in_tokens(LoggedInCheck call_site);
bool is_logged_in_page(webdriver::Browser& driver, LoggedInCheck call_site);
// The same test on an address already read and lower-cased, for callers that use it again.
bool is_logged_in_page(webdriver::Browser& driver, const std::string& lowered_address,
                       LoggedInCheck call_site);
bool reports_probe_finds(webdriver::Browser& driver);

// The portal's login page: what a page of a logged-in session shows once the portal has ended
// the session. Its address names Login.aspx, or it holds the login form's user name field.
inline constexpr const char* login_form_user_field_id = "txt_username";
bool is_login_page(webdriver::Browser& driver);

// An error text holding "refused" in any letter case: ChromeDriver can no longer be reached.
bool is_unreachable_browser(const std::string& error_text);

}  // namespace portal
