/*
 * Recognises the browser's own error page and words a message about it. net_error_of reads the
 * address and text from the browser, and net_error_in judges them without one.
 */
#include "portal/net_error.h"

#include <exception>
#include <regex>

#include "platform/ascii_case.h"
#include "webdriver/browser.h"
#include "webdriver/errors.h"

namespace portal {

// The text is searched first, so a code shown wins over the general answer for the address. The
// last character must be a letter or digit: "ERR_TIMED_OUT." gives "ERR_TIMED_OUT".
std::optional<std::string> net_error_in(const std::string& address, const std::string& text) {
    static const std::regex code(R"(\b(NET::)?ERR_[A-Z0-9_]*[A-Z0-9]\b)");
    std::smatch found;
    if (std::regex_search(text, found, code)) {
        return found.str();
    }
    if (platform::ascii_lower(address).starts_with("chrome-error://")) {
        return "no error code shown";
    }
    return std::nullopt;
}

std::optional<std::string> net_error_of(webdriver::Browser& browser) {
    try {
        // Any other command would dismiss an open alert, which the step must still see.
        try {
            browser.alert_text();
            return std::nullopt;
        } catch (const webdriver::NoSuchAlert&) {
        }
        const auto page = browser.execute_script(page_address_and_text_script);
        return net_error_in(page.at(0).get<std::string>(), page.at(1).get<std::string>());
    } catch (const std::exception&) {
        // A failed command or an answer of the wrong shape counts as no net error and does not
        // throw.
        return std::nullopt;
    }
}

std::string unreachable_portal_text(const std::string& net_error) {
    return "The portal could not be reached (" + net_error +
           "). Check the connection, or try again later.";
}

}  // namespace portal
