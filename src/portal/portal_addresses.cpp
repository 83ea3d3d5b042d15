#include "portal/portal_addresses.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/ascii_case.h"

namespace portal {

namespace {

bool starts_with_scheme(const std::string& text, const std::string& scheme) {
    if (text.size() < scheme.size()) {
        return false;
    }
    return std::equal(scheme.begin(), scheme.end(), text.begin(),
                      [](char a, char b) { return a == platform::ascii_lower(b); });
}

// Only http and https addresses with a host; the browser would treat anything
// else as a search or a file, far from the portal.
bool is_web_address(const std::string& text) {
    std::size_t host_start = 0;
    if (starts_with_scheme(text, "https://")) {
        host_start = 8;
    } else if (starts_with_scheme(text, "http://")) {
        host_start = 7;
    } else {
        return false;
    }
    if (host_start >= text.size() || text[host_start] == '/') {
        return false;
    }
    return std::none_of(text.begin(), text.end(),
                        [](unsigned char c) { return std::isspace(c) || std::iscntrl(c); });
}

}  // namespace

PortalAddresses portal_addresses_from(const std::string& home_url) {
    if (!is_web_address(home_url)) {
        throw InvalidPortalAddress("EWAYBILL_HOME_URL is not an http or https address: \"" +
                                   home_url + "\"");
    }
    PortalAddresses addresses;
    addresses.home = home_url;
    if (addresses.home.back() != '/') {
        addresses.home += '/';
    }
    addresses.login = addresses.home + "Login.aspx";
    addresses.mainmenu = addresses.home + "mainmenu.aspx";
    return addresses;
}

PortalAddresses portal_addresses_from_environment() {
    const char* value = std::getenv("EWAYBILL_HOME_URL");
    if (value == nullptr || *value == '\0') {
        return portal_addresses_from(default_home_url);
    }
    return portal_addresses_from(value);
}

}  // namespace portal
