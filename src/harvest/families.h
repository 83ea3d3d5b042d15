#pragma once

#include <string>
#include <vector>

namespace harvest {

// The report families (direction keys) a run fetches: one of "outward", "inward", "others",
// or all three in that order.
std::vector<std::string> choose_families(const std::string& module_name,
                                         const std::string& username, const std::string& password,
                                         const std::string& from_date_str,
                                         const std::string& to_date_str);

}  // namespace harvest
