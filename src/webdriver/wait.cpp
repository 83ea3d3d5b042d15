#include "webdriver/wait.h"

#include <thread>

#include "webdriver/errors.h"
#include "webdriver/session.h"

namespace webdriver {

void poll_until(const std::function<bool()>& attempt, std::chrono::milliseconds timeout,
                std::chrono::milliseconds poll, const WaitClock& clock,
                const std::string& message) {
    const auto sleep = clock.sleep ? clock.sleep : [](std::chrono::milliseconds pause) {
        std::this_thread::sleep_for(pause);
    };
    const auto deadline = clock.now() + timeout;
    std::string last_error;
    while (true) {
        try {
            if (attempt()) {
                return;
            }
        } catch (const NoSuchElement& error) {
            last_error = error.what();
        } catch (const StaleElementReference& error) {
            last_error = error.what();
        }
        if (clock.now() >= deadline) {
            break;
        }
        sleep(poll);
    }
    std::string text = "timed out after " + std::to_string(timeout.count()) + " ms";
    if (!message.empty()) {
        text += " waiting for " + message;
    }
    if (!last_error.empty()) {
        text += "; last error: " + last_error;
    }
    throw Timeout("timeout", text);
}

namespace {

std::optional<ElementRef> first_match(Session& session, const Locator& locator) {
    const std::vector<ElementRef> matches = session.find_all(locator);
    if (matches.empty()) {
        return std::nullopt;
    }
    return matches.front();
}

}  // namespace

ElementCondition presence_of_element_located(Locator locator) {
    return
        [locator = std::move(locator)](Session& session) { return first_match(session, locator); };
}

ElementCondition element_to_be_clickable(Locator locator) {
    return [locator = std::move(locator)](Session& session) -> std::optional<ElementRef> {
        const std::optional<ElementRef> element = first_match(session, locator);
        if (element && session.is_displayed(*element) && session.is_enabled(*element)) {
            return element;
        }
        return std::nullopt;
    };
}

WebDriverWait::WebDriverWait(Session& session, std::chrono::milliseconds timeout,
                             std::chrono::milliseconds poll, WaitClock clock)
    : session_(session), timeout_(timeout), poll_(poll), clock_(std::move(clock)) {}

ElementRef WebDriverWait::until(const ElementCondition& condition, const std::string& message) {
    std::optional<ElementRef> found;
    poll_until([&] { return (found = condition(session_)).has_value(); }, timeout_, poll_, clock_,
               message);
    return *found;
}

void WebDriverWait::until(const BoolCondition& condition, const std::string& message) {
    poll_until([&] { return condition(session_); }, timeout_, poll_, clock_, message);
}

}  // namespace webdriver
