#pragma once

#include <chrono>

namespace platform {

// The wall-clock time of this machine's time zone at `time`.
std::chrono::local_seconds local_time(std::chrono::sys_seconds time);

}  // namespace platform
