#pragma once

#include <optional>
#include <string>

namespace webdriver {
class Browser;
}

namespace portal {

// Reads the document's own address and the start of its text: the address WebDriver reports
// stays the one asked for while Chrome shows its error page under "chrome-error://".
inline constexpr const char* page_address_and_text_script =
    "return [String(location.href), document.body ? document.body.innerText.slice(0, 4000) : ''];";

// The net error of a page: its code ("ERR_CONNECTION_REFUSED", "NET::ERR_CERT_INVALID") when
// the text shows one, "no error code shown" for a "chrome-error://" address without one, and
// nothing for any other page.
std::optional<std::string> net_error_in(const std::string& address, const std::string& text);

// The net error of the page the browser shows, read with one script. Nothing when the browser
// shows another page, has an alert open (left for the step) or does not answer.
std::optional<std::string> net_error_of(webdriver::Browser& browser);

// "The portal could not be reached ({net error}). Check the connection, or try again later."
std::string unreachable_portal_text(const std::string& net_error);

}  // namespace portal
