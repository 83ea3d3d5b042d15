/*
 * Narrows a run to one report family by looking for a keyword in the module name, and falls back
 * to all three.
 */
#include "harvest/families.h"

#include "platform/ascii_case.h"
#include "platform/text_trim.h"

namespace harvest {

std::vector<std::string> choose_families(const std::string& module_name,
                                         const std::string& username,
                                         const std::string& from_date_str,
                                         const std::string& to_date_str) {
    std::vector<std::string> all{"outward", "inward", "others"};
    // The user name and dates are only checked for being empty; one empty value is enough to fetch
    // everything.
    if (module_name.empty() || username.empty() || from_date_str.empty() || to_date_str.empty()) {
        return all;
    }
    const std::string name =
        platform::ascii_lower(platform::trim(module_name, platform::Spaces::unicode));
    // The first match wins: "Inward and Outward" gives only "outward".
    if (name.find("outward") != std::string::npos) {
        return {"outward"};
    }
    if (name.find("inward") != std::string::npos) {
        return {"inward"};
    }
    if (name.find("other") != std::string::npos) {
        return {"others"};
    }
    return all;
}

}  // namespace harvest
