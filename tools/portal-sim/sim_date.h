#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace portal_sim {

// Dates as the portal's pages write them: "DD/MM/YYYY".
std::optional<std::chrono::sys_days> parse_sim_date(const std::string& text);
std::string format_sim_date(std::chrono::sys_days day);

}  // namespace portal_sim
