#include "webdriver/request_time_limit.h"

#include <algorithm>

namespace webdriver {

namespace {

// Per thread: the session is shared by threads, and only the waiting one is bounded.
thread_local std::optional<std::chrono::steady_clock::time_point> request_end;

}  // namespace

RequestTimeLimit::RequestTimeLimit(std::chrono::milliseconds limit) : outer_end_(request_end) {
    const auto end = std::chrono::steady_clock::now() + limit;
    request_end = outer_end_ ? std::min(*outer_end_, end) : end;
}

RequestTimeLimit::~RequestTimeLimit() {
    request_end = outer_end_;
}

std::optional<std::chrono::milliseconds> RequestTimeLimit::left() {
    if (!request_end) {
        return std::nullopt;
    }
    return std::chrono::ceil<std::chrono::milliseconds>(*request_end -
                                                        std::chrono::steady_clock::now());
}

}  // namespace webdriver
