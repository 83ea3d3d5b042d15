#pragma once

#include <string>
#include <vector>

namespace harvest {

// The three menu levels that lead from the main menu to a family's report page.
const std::vector<std::string>& reports_menu_xpaths();
const std::vector<std::string>& sub_menu_xpaths(const std::string& direction);
const std::vector<std::string>& report_link_xpaths(const std::string& direction);

}  // namespace harvest
