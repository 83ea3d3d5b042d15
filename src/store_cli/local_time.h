#pragma once

#include <chrono>

namespace store_cli {

// The wall-clock time here at a moment, and the moment of a local day's first second.
std::chrono::local_seconds local_time(std::chrono::sys_seconds time);
std::chrono::sys_seconds start_of_local_day(std::chrono::year_month_day day);

}  // namespace store_cli
