#pragma once

#include <optional>
#include <string>
#include <vector>

#include "webdriver/locator.h"

namespace webdriver {
class Browser;
}

namespace portal {

// An input filled as in date mode, found by the first match of its XPath.
struct FieldValue {
    std::string xpath;
    std::string value;
};

// What one script that fills the inputs and then clicks a button answered.
struct PressAnswer {
    bool pressed = false;
    // Why nothing was clicked: a missing input or button, a value the page did not keep, a
    // button hidden, disabled or covered. The caller then takes the step by step way.
    std::string refused;
};

// The script, for a scripted browser to recognise. Its arguments: [[xpath, value]...], the
// button's XPath, the XPath of what the click replaces (may be empty), and whether to click:
// without, it answers the button in its "button" field.
extern const char* const one_script_press_script;

// Fills the inputs and clicks the first match of `button_xpath` in one round trip, where the
// page allows it: the button must be displayed, enabled and the topmost element at its centre,
// as for a click of the driver. Before the click the page is marked, so that the page state
// can tell when the page, or the first match of `replaced_xpath`, has been replaced
// (PageState::gone). Driver errors reach the caller: an alert that the click opened at once
// comes as webdriver::UnexpectedAlertOpen, the driver having closed it to report it.
PressAnswer press_in_one_script(webdriver::Browser& driver, const std::vector<FieldValue>& fields,
                                const std::string& button_xpath,
                                const std::string& replaced_xpath = {});

// The same checks for a button alone, which is left scrolled into view and answered for the
// driver's own click: a script's click is no user gesture, and the browser blocks a second
// download that a page starts without one. Nothing when the page does not allow it.
std::optional<webdriver::ElementRef> clickable_in_one_script(webdriver::Browser& driver,
                                                             const std::string& button_xpath);

}  // namespace portal
