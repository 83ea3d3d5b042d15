/*
 * Asks a condition about the browser again and again until it answers or the time limit passes.
 * Both until overloads wrap their condition in a lambda and hand it to poll_until, which owns the
 * deadline, the limit on each look's requests and the text of the final Timeout. The condition
 * factories return closures that search the page afresh on each call, so no element is carried
 * over from one look to the next.
 */
#include "webdriver/wait.h"

#include <algorithm>

#include "webdriver/browser.h"
#include "webdriver/errors.h"
#include "webdriver/request_time_limit.h"

namespace webdriver {

namespace {

// A look that starts just before the limit still gets time to be answered.
constexpr std::chrono::milliseconds shortest_look(1000);

}  // namespace

void poll_until(const std::function<bool()>& attempt, std::chrono::milliseconds timeout,
                std::chrono::milliseconds poll, const platform::Clock& clock,
                const std::string& message) {
    const auto deadline = clock.now() + timeout;
    // Kept across looks: a later look that merely answers false does not clear it, so the final
    // message can name an error from an earlier look.
    std::string last_error;
    while (true) {
        try {
            // The look's requests end by the wait's limit, whatever the driver does.
            const RequestTimeLimit look(std::max(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock.now()),
                shortest_look));
            if (attempt()) {
                return;
            }
        } catch (const RequestTimedOut& error) {
            // A request that ran out of time ends the wait at once, while the two errors below
            // only mark this look as "not yet". Other exceptions leave the loop and reach the
            // caller unchanged.
            last_error = error.what();
            break;
        } catch (const NoSuchElement& error) {
            last_error = error.what();
        } catch (const StaleElementReference& error) {
            last_error = error.what();
        }
        // Checked after the look, so even a zero timeout gets one attempt. The pause is not cut to
        // the time left: with a 1200 ms timeout, a 500 ms poll and instant looks, they start at 0,
        // 500, 1000 and 1500 ms.
        if (clock.now() >= deadline) {
            break;
        }
        clock.sleep(poll);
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

std::optional<ElementRef> first_match(Browser& browser, const Locator& locator) {
    const std::vector<ElementRef> matches = browser.find_all(locator);
    if (matches.empty()) {
        return std::nullopt;
    }
    return matches.front();
}

}  // namespace

ElementCondition presence_of_element_located(Locator locator) {
    return
        [locator = std::move(locator)](Browser& browser) { return first_match(browser, locator); };
}

ElementCondition element_to_be_clickable(Locator locator) {
    return [locator = std::move(locator)](Browser& browser) -> std::optional<ElementRef> {
        const std::optional<ElementRef> element = first_match(browser, locator);
        // Only the first match is examined, so a hidden one keeps the wait going even when a later
        // match could be clicked.
        if (element && browser.is_displayed(*element) && browser.is_enabled(*element)) {
            return element;
        }
        return std::nullopt;
    };
}

WebDriverWait::WebDriverWait(Browser& browser, std::chrono::milliseconds timeout,
                             std::chrono::milliseconds poll, platform::Clock clock)
    : browser_(browser), timeout_(timeout), poll_(poll), clock_(std::move(clock)) {}

ElementRef WebDriverWait::until(const ElementCondition& condition, const std::string& message) {
    std::optional<ElementRef> found;
    poll_until([&] { return (found = condition(browser_)).has_value(); }, timeout_, poll_, clock_,
               message);
    // poll_until returns only after the lambda saw a value in found; a timeout throws past this
    // line.
    return *found;
}

void WebDriverWait::until(const BoolCondition& condition, const std::string& message) {
    poll_until([&] { return condition(browser_); }, timeout_, poll_, clock_, message);
}

}  // namespace webdriver
