/*
 * Carries out the basic page actions: filling inputs, clicking elements and accepting alerts.
 * Where a step has a second way, a failure of the first leads to it: typing falls back to a
 * script, and one search for all XPaths falls back to trying them singly. The pauser is called
 * between steps so that the page can catch up, and a failure of the last way reaches the caller.
 */
#include "portal/page_primitives.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "portal/date_setter_script.h"
#include "portal/page_answer.h"
#include "portal/pauser.h"
#include "webdriver/browser.h"
#include "webdriver/errors.h"
#include "webdriver/wait.h"

namespace portal {

namespace {

// Assigning the value fires no event by itself, so the script sends "change". The event does not
// bubble, so it is meant for handlers on the input itself.
constexpr const char* fill_fallback_script =
    "arguments[0].value = arguments[1]; arguments[0].dispatchEvent(new Event('change'));";

const std::string& date_fill_script() {
    static const std::string script =
        std::string(date_setter_function) + "return setDate(arguments[0], arguments[1]);";
    return script;
}

// Releases every modifier still held, so the Control of the chord goes up.
constexpr const char* null_key = "\xEE\x80\x80";  // U+E000

// Both fill scripts expect this order: the element as arguments[0], the value as arguments[1].
nlohmann::json element_and_text(const webdriver::ElementRef& element, const std::string& value) {
    return nlohmann::json::array({webdriver::Browser::element_arg(element), value});
}

// Replaces what the input holds: the click gives it focus, Control+A selects the old text and
// Delete removes it. The wait for an empty value comes before the typing, so that new characters
// do not mix with old ones.
void type_into(webdriver::Browser& driver, Pauser& pauser, const webdriver::ElementRef& element,
               const std::string& value) {
    driver.click(element);
    driver.send_keys(element, std::string(webdriver::keys::control) + "a" + null_key);
    driver.send_keys(element, webdriver::keys::del);
    pauser.settle(0.2, holds_text(driver, element, "", "the typing"));
    driver.send_keys(element, value);
    pauser.settle(0.2, holds_text(driver, element, value, "the typing"));
}

// Rounds to the nearest millisecond: 0.0016 seconds gives 2, where a plain cast would give 1.
std::chrono::milliseconds to_milliseconds(double seconds) {
    return std::chrono::milliseconds(std::llround(seconds * 1000));
}

// The same element is awaited, scrolled to and clicked, with no second search that might find
// another match. An error in any of these steps is left to find_and_click.
void wait_scroll_click(webdriver::Browser& driver, Pauser& pauser, const std::string& xpath,
                       std::chrono::milliseconds limit) {
    const auto element =
        wait_up_to(driver, pauser, limit)
            .until(webdriver::element_to_be_clickable(webdriver::Locator::xpath(xpath)));
    driver.execute_script(scroll_into_view_script,
                          nlohmann::json::array({webdriver::Browser::element_arg(element)}));
    pauser.settle(0.1, already_answered("the scroll"));
    driver.click(element);
}

}  // namespace

void safe_fill(webdriver::Browser& driver, Pauser& pauser, const webdriver::ElementRef& element,
               const std::string& value, bool use_js) {
    if (use_js) {
        const nlohmann::json left =
            driver.execute_script(date_fill_script(), element_and_text(element, value));
        // The script answers the value it left: the first look needs no command of its own.
        bool known = left.is_string() && left.get<std::string>() == value;
        PageCondition read_back = holds_text(driver, element, value, "the date " + value);
        // The exchange makes `known` count for one look only. If the script left exactly `value`,
        // the first look holds at once; otherwise, and on later looks, the input is read back. The
        // lambda refers to locals, so it must not be kept after this call.
        pauser.settle(0.2, {read_back.what, [&known, &read_back] {
                                return std::exchange(known, false) || read_back.holds();
                            }});
        return;
    }
    // Any error in typing leads to the script, which overwrites the whole value, so half-typed
    // text does not remain. Errors of the fallback itself reach the caller.
    try {
        type_into(driver, pauser, element, value);
    } catch (const std::exception&) {
        driver.execute_script(fill_fallback_script, element_and_text(element, value));
        pauser.settle(0.2, holds_text(driver, element, value, "the typing"));
    }
}

// {"//a", "//b"} gives "//a | //b", and an empty list gives an empty string.
std::string xpath_union(const std::vector<std::string>& xpaths) {
    std::string combined;
    for (const auto& xpath : xpaths) {
        combined += combined.empty() ? xpath : " | " + xpath;
    }
    return combined;
}

// Ends in true or an exception and does not return false. The limits add up: three XPaths with the
// default timeout may take 5 + 3 * 0.5 = 6.5 seconds, scroll pauses aside.
bool find_and_click(webdriver::Browser& driver, Pauser& pauser,
                    const std::vector<std::string>& xpaths, double timeout) {
    const std::string combined = xpath_union(xpaths);
    try {
        // A click that fails lands in the same handler as a search that finds nothing, so the
        // single XPaths are tried after either.
        wait_scroll_click(driver, pauser, combined, to_milliseconds(timeout));
        return true;
    } catch (const std::exception& error) {
        spdlog::debug("Failed to find combined xpaths: {}", error.what());
    }
    // The union answers in document order; the list order is the caller's preference.
    for (const auto& xpath : xpaths) {
        try {
            wait_scroll_click(driver, pauser, xpath, std::chrono::milliseconds(500));
            return true;
        } catch (const std::exception&) {
        }
    }
    throw std::runtime_error("None of the elements matching XPaths were found.");
}

// The text must be read first, since accepting closes the alert. Any error in reading it, not just
// a missing alert, is returned in `error`, whereas errors in accepting are thrown.
AlertAnswer accept_open_alert(webdriver::Browser& driver) {
    AlertAnswer answer;
    try {
        answer.text = driver.alert_text();
    } catch (const std::exception& error) {
        answer.error = error.what();
        return answer;
    }
    accept_until_gone(driver);
    return answer;
}

// With two alerts in a row, the third attempt meets NoSuchAlert and the answer is 2; with none
// open it is 0. The fifth acceptance ends the loop and throws, without a look for a sixth.
int accept_until_gone(webdriver::Browser& driver) {
    // A page may open another alert as the first is accepted; the next command must meet none.
    constexpr int most_alerts = 5;
    int accepted = 0;
    for (; accepted < most_alerts; ++accepted) {
        try {
            driver.accept_alert();
        } catch (const webdriver::NoSuchAlert&) {
            return accepted;
        }
    }
    throw std::runtime_error("The page kept opening alerts: " + std::to_string(accepted) +
                             " accepted in a row");
}

}  // namespace portal
