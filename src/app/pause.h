#pragma once

#include <chrono>
#include <thread>

// The fixed pauses that give the portal's pages time, in seconds.
inline void pause(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}
