#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "webdriver/locator.h"

namespace webdriver {

class Browser;

// A condition answers nothing yet, or the element. NoSuchElement and
// StaleElementReference inside a condition count as "not yet".
using ElementCondition = std::function<std::optional<ElementRef>(Browser&)>;
using BoolCondition = std::function<bool(Browser&)>;

ElementCondition presence_of_element_located(Locator locator);
// The first match in document order, displayed and enabled.
ElementCondition element_to_be_clickable(Locator locator);

// The loop under every wait: runs `attempt` at once, then every `poll`, until it
// answers true; NoSuchElement and StaleElementReference count as false. Throws
// Timeout once `timeout` has passed, naming `message` and the last such error. Each look's
// driver requests get the time left until the limit (at least 1 s), so a look that is never
// answered ends the wait at its limit too.
void poll_until(const std::function<bool()>& attempt, std::chrono::milliseconds timeout,
                std::chrono::milliseconds poll, const platform::Clock& clock,
                const std::string& message);

// Checks at once, then every poll interval; throws Timeout at the limit.
class WebDriverWait {
  public:
    WebDriverWait(Browser& browser, std::chrono::milliseconds timeout,
                  std::chrono::milliseconds poll = std::chrono::milliseconds(500),
                  platform::Clock clock = {});
    ElementRef until(const ElementCondition& condition, const std::string& message = {});
    void until(const BoolCondition& condition, const std::string& message = {});

  private:
    Browser& browser_;
    std::chrono::milliseconds timeout_;
    std::chrono::milliseconds poll_;
    platform::Clock clock_;
};

}  // namespace webdriver
