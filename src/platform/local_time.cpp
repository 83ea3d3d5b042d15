/*
 * Converts between system time and the machine's local time by way of the C library's calendar
 * fields.
 */
#include "platform/local_time.h"

#include <ctime>

namespace platform {

std::chrono::local_seconds local_time(std::chrono::sys_seconds time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm fields{};
#ifdef _WIN32
    // The Windows function takes the same two arguments in the opposite order.
    localtime_s(&fields, &seconds);
#else
    localtime_r(&seconds, &fields);
#endif
    // tm counts years from 1900 and months from 0, so 124 and 0 become January 2024.
    const std::chrono::year_month_day day{
        std::chrono::year{fields.tm_year + 1900},
        std::chrono::month{static_cast<unsigned>(fields.tm_mon + 1)},
        std::chrono::day{static_cast<unsigned>(fields.tm_mday)}};
    return std::chrono::local_days{day} + std::chrono::hours{fields.tm_hour} +
           std::chrono::minutes{fields.tm_min} + std::chrono::seconds{fields.tm_sec};
}

std::chrono::sys_seconds start_of_local_day(std::chrono::year_month_day day) {
    std::tm parts{};
    parts.tm_year = static_cast<int>(day.year()) - 1900;
    parts.tm_mon = static_cast<int>(static_cast<unsigned>(day.month())) - 1;
    parts.tm_mday = static_cast<int>(static_cast<unsigned>(day.day()));
    // Lets mktime work out whether daylight saving applies; a fixed 0 could shift the result by an
    // hour in summer.
    parts.tm_isdst = -1;
    return std::chrono::sys_seconds{std::chrono::seconds{std::mktime(&parts)}};
}

}  // namespace platform
