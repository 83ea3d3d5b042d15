#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "webdriver/locator.h"

namespace webdriver {

class Session;

// Injected time, so waits are tested without sleeping.
struct WaitClock {
    std::function<std::chrono::steady_clock::time_point()> now = [] {
        return std::chrono::steady_clock::now();
    };
    std::function<void(std::chrono::milliseconds)> sleep;  // default: this_thread::sleep_for
};

// A condition answers nothing yet, or the element. NoSuchElement and
// StaleElementReference inside a condition count as "not yet".
using ElementCondition = std::function<std::optional<ElementRef>(Session&)>;
using BoolCondition = std::function<bool(Session&)>;

ElementCondition presence_of_element_located(Locator locator);
// The first match in document order, displayed and enabled.
ElementCondition element_to_be_clickable(Locator locator);

// The loop under every wait: runs `attempt` at once, then every `poll`, until it
// answers true; NoSuchElement and StaleElementReference count as false. Throws
// Timeout once `timeout` has passed, naming `message` and the last such error.
void poll_until(const std::function<bool()>& attempt, std::chrono::milliseconds timeout,
                std::chrono::milliseconds poll, const WaitClock& clock, const std::string& message);

// Checks at once, then every poll interval; throws Timeout at the limit.
class WebDriverWait {
  public:
    WebDriverWait(Session& session, std::chrono::milliseconds timeout,
                  std::chrono::milliseconds poll = std::chrono::milliseconds(500),
                  WaitClock clock = {});
    ElementRef until(const ElementCondition& condition, const std::string& message = {});
    void until(const BoolCondition& condition, const std::string& message = {});

  private:
    Session& session_;
    std::chrono::milliseconds timeout_;
    std::chrono::milliseconds poll_;
    WaitClock clock_;
};

}  // namespace webdriver
