#pragma once

#include <chrono>
#include <optional>

namespace webdriver {

// Bounds the driver requests that this thread sends while it lives: each may take at most the
// time left until `limit` from now has passed. A wait gives its looks the time left until its
// own limit, so one look that the driver never answers cannot outlast the wait. Limits nest;
// the earlier end holds. A request that runs out of it throws RequestTimedOut.
class RequestTimeLimit {
  public:
    explicit RequestTimeLimit(std::chrono::milliseconds limit);
    ~RequestTimeLimit();
    RequestTimeLimit(const RequestTimeLimit&) = delete;
    RequestTimeLimit& operator=(const RequestTimeLimit&) = delete;

    // The time left for a request this thread sends now; nothing when no limit is set.
    static std::optional<std::chrono::milliseconds> left();

  private:
    std::optional<std::chrono::steady_clock::time_point> outer_end_;
};

}  // namespace webdriver
