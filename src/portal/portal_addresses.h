#pragma once

#include <stdexcept>
#include <string>

namespace portal {

inline constexpr const char* default_home_url = "https://ewaybillgst.gov.in/";

struct PortalAddresses {
    std::string home;      // always ends in "/"
    std::string login;     // home + "Login.aspx"
    std::string mainmenu;  // home + "mainmenu.aspx"
};

class InvalidPortalAddress : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// From EWAYBILL_HOME_URL in the environment (default_home_url when absent or empty);
// throws InvalidPortalAddress for anything but an http or https address.
PortalAddresses portal_addresses_from_environment();
PortalAddresses portal_addresses_from(const std::string& home_url);

}  // namespace portal
