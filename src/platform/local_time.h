#pragma once

#include <chrono>

namespace platform {

// The wall-clock time of this machine's time zone at `time`.
std::chrono::local_seconds local_time(std::chrono::sys_seconds time);
// The moment this machine's time zone starts that day.
std::chrono::sys_seconds start_of_local_day(std::chrono::year_month_day day);

}  // namespace platform
