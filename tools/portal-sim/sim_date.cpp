/*
 * Converts between day-first date text and calendar days, with nullopt for text that names no real
 * date.
 */
#include "sim_date.h"

#include <cstdio>
#include <regex>

namespace portal_sim {

std::optional<std::chrono::sys_days> parse_sim_date(const std::string& text) {
    // One-digit days and months pass, as in "5/3/2024", and the digit limits keep std::stoi from
    // overflowing.
    static const std::regex pattern(R"(^\s*(\d{1,2})/(\d{1,2})/(\d{4})\s*$)");
    std::smatch m;
    if (!std::regex_match(text, m, pattern)) {
        return std::nullopt;
    }
    const std::chrono::year_month_day ymd{std::chrono::year{std::stoi(m[3])},
                                          std::chrono::month{unsigned(std::stoi(m[2]))},
                                          std::chrono::day{unsigned(std::stoi(m[1]))}};
    // The pattern lets 31/02/2024 through; unchecked, sys_days would roll it over to 2 March.
    if (!ymd.ok()) {
        return std::nullopt;
    }
    return std::chrono::sys_days{ymd};
}

std::string format_sim_date(std::chrono::sys_days day) {
    const std::chrono::year_month_day ymd{day};
    char buf[16];
    // Zero padding gives 05/03/2024 for 5 March 2024, which parse_sim_date reads back as the same
    // day.
    std::snprintf(buf, sizeof buf, "%02u/%02u/%04d", unsigned(ymd.day()), unsigned(ymd.month()),
                  int(ymd.year()));
    return buf;
}

}  // namespace portal_sim
