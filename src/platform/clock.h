#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace platform {

// Time as the waits see it: injected, so a test can run them without sleeping.
struct Clock {
    std::function<std::chrono::steady_clock::time_point()> now = [] {
        return std::chrono::steady_clock::now();
    };
    std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds length) {
        std::this_thread::sleep_for(length);
    };
};

}  // namespace platform
