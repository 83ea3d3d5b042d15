#pragma once

#include <string>
#include <vector>

namespace harvest {

// The report families (direction keys) a run fetches: one of "outward", "inward", "others",
// or all three in that order. The password plays no part: an empty one comes from the
// keyring, and an attached, logged-in browser never reads it.
std::vector<std::string> choose_families(const std::string& module_name,
                                         const std::string& username,
                                         const std::string& from_date_str,
                                         const std::string& to_date_str);

}  // namespace harvest
