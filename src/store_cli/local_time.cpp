/*
 * Converts between moments and local wall-clock time through the C library, so both directions
 * follow the process's time zone setting.
 */
#include "store_cli/local_time.h"

#include <ctime>

namespace store_cli {

// The C library's zone rules: the tz database that std::chrono::current_zone reads is not
// on every system.
std::chrono::local_seconds local_time(std::chrono::sys_seconds time) {
    const std::time_t moment = static_cast<std::time_t>(time.time_since_epoch().count());
    std::tm parts{};
    localtime_r(&moment, &parts);
    // tm counts years from 1900 and months from 0: 5 March 2024 arrives as tm_year 124 and tm_mon
    // 2.
    return std::chrono::local_days{std::chrono::year{parts.tm_year + 1900} /
                                   std::chrono::month{static_cast<unsigned>(parts.tm_mon + 1)} /
                                   std::chrono::day{static_cast<unsigned>(parts.tm_mday)}} +
           std::chrono::hours{parts.tm_hour} + std::chrono::minutes{parts.tm_min} +
           std::chrono::seconds{parts.tm_sec};
}

std::chrono::sys_seconds start_of_local_day(std::chrono::year_month_day day) {
    std::tm parts{};
    parts.tm_year = static_cast<int>(day.year()) - 1900;
    parts.tm_mon = static_cast<int>(static_cast<unsigned>(day.month())) - 1;
    parts.tm_mday = static_cast<int>(static_cast<unsigned>(day.day()));
    // A negative value lets mktime() work out whether summer time holds on that day; 0 would claim
    // standard time. The hour, minute and second stay zero, for midnight.
    parts.tm_isdst = -1;
    return std::chrono::sys_seconds{std::chrono::seconds{std::mktime(&parts)}};
}

}  // namespace store_cli
