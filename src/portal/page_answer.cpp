/*
 * Finds out when a page has answered an action, and keeps the alert that may be part of the
 * answer. read_page_state takes a snapshot with one script, and the small factories wrap single
 * looks as conditions for the pauser. PageAnswer either holds elements found before the action and
 * watches them go stale, or relies on the mark a one-script press left. An alert that the driver
 * dismisses during settle() is stored, and take_alert() hands it out afterwards, so settle() has
 * to run first for its text to be kept.
 */
#include "portal/page_answer.h"

#include <utility>

#include "portal/date_setter_script.h"
#include "webdriver/browser.h"
#include "webdriver/errors.h"

namespace portal {

namespace {

// One round trip per look. ASP.NET's PageRequestManager may not exist yet on a page that is
// still loading, hence the guard; its flag is false both before and after a post-back.
constexpr const char* page_state_script = R"(var state = {ready: document.readyState === 'complete',
    busy: false, from: null, to: null, result: false};
try {
    if (typeof Sys !== 'undefined' && Sys.WebForms && Sys.WebForms.PageRequestManager) {
        state.busy = !!Sys.WebForms.PageRequestManager.getInstance().get_isInAsyncPostBack();
    }
} catch (error) {}
function first(xpath) {
    if (!xpath) { return null; }
    return document.evaluate(xpath, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE,
                             null).singleNodeValue;
}
var from = first(arguments[0]), to = first(arguments[1]);
state.from = from ? String(from.value) : null;
state.to = to ? String(to.value) : null;
state.result = first(arguments[2]) !== null;
state.login = String(location.href).toLowerCase().indexOf('login.aspx') >= 0 ||
    document.getElementById(arguments[5]) !== null;
state.first = first(arguments[3]) !== null;
state.second = first(arguments[4]) !== null;
var mark = window[arguments[6]];
state.gone = !mark || (mark.area ? !mark.area.isConnected : first(mark.replaced) !== null);
return state;)";

// The script sends null when no input matched, which becomes nullopt here; an input that is
// present but empty gives "".
std::optional<std::string> text_field(const nlohmann::json& state, const char* name) {
    const auto field = state.find(name);
    if (field == state.end() || !field->is_string()) {
        return std::nullopt;
    }
    return field->get<std::string>();
}

}  // namespace

// The early returns leave the defaults, with `ready` and `gone` both false, so a caller that waits
// for either sees nothing settled yet.
PageState read_page_state(webdriver::Browser& driver, const PageLooks& looks) {
    PageState read;
    nlohmann::json state;
    try {
        // The order must follow the script's indices: the five XPaths are arguments 0 to 4, the
        // user name field's id is 5 and the mark's name is 6.
        state = driver.execute_script(
            page_state_script,
            nlohmann::json::array({looks.from, looks.to, looks.result, looks.first, looks.second,
                                   login_form_user_field_id, press_mark_name}));
    } catch (const webdriver::Error& error) {
        // A document that is being replaced may unload under the script: not ready yet.
        if (error.code() == "javascript error") {
            return read;
        }
        throw;
    }
    if (!state.is_object()) {
        return read;
    }
    // Both halves are needed: during a partial post-back the document still counts as complete
    // while `busy` is true.
    read.ready = state.value("ready", false) && !state.value("busy", false);
    read.from = text_field(state, "from");
    read.to = text_field(state, "to");
    read.result = state.value("result", false);
    read.login = state.value("login", false);
    read.first_match = state.value("first", false);
    read.second_match = state.value("second", false);
    // With a marked area, this turns true once that area has left the document. Without one, it
    // turns true when the replaced XPath finds a match; if that XPath is empty, only the loss of
    // the mark counts.
    read.gone = state.value("gone", false);
    return read;
}

PageCondition already_answered(std::string what) {
    return {std::move(what), [] { return true; }};
}

PageCondition page_ready(webdriver::Browser& driver, std::string what) {
    return {std::move(what), [&driver] { return read_page_state(driver).ready; }};
}

// The condition copies the element but refers to the driver, which must outlive it.
PageCondition clickable(webdriver::Browser& driver, const webdriver::ElementRef& element,
                        std::string what) {
    return {std::move(what), [&driver, element] {
                return driver.is_displayed(element) && driver.is_enabled(element);
            }};
}

// Reads the live "value" property, since the attribute of that name does not follow typing. The
// comparison is exact, so a page that reformats the input does not satisfy it.
PageCondition holds_text(webdriver::Browser& driver, const webdriver::ElementRef& element,
                         std::string text, std::string what) {
    return {std::move(what), [&driver, element, text = std::move(text)] {
                return driver.property(element, "value") == text;
            }};
}

// The example below gives "No Record Found". The search for the closing brace runs from the end,
// so a brace inside the alert's own text is kept, and "{Alert text : }" gives an empty text, not
// nullopt.
std::optional<std::string> alert_text_of(const std::string& unexpected_alert_error) {
    // ChromeDriver: "unexpected alert open: {Alert text : No Record Found}".
    const std::string opening = "{Alert text : ";
    const auto start = unexpected_alert_error.find(opening);
    const auto end = unexpected_alert_error.rfind('}');
    if (start == std::string::npos || end == std::string::npos || end < start + opening.size()) {
        return std::nullopt;
    }
    return unexpected_alert_error.substr(start + opening.size(), end - start - opening.size());
}

// The elements must be found before the action, because their going stale is the sign of change. A
// result area that is absent now stays unset, which page_gone() later takes as a reason to look
// for one appearing.
PageAnswer::PageAnswer(webdriver::Browser& driver, Pauser& pauser, std::string result_area_xpath)
    : driver_(driver), pauser_(pauser), result_area_xpath_(std::move(result_area_xpath)) {
    if (pauser_.fixed_pauses()) {
        return;
    }
    root_ = driver_.find(webdriver::Locator::xpath("/html"));
    if (!result_area_xpath_.empty()) {
        const auto areas = driver_.find_all(webdriver::Locator::xpath(result_area_xpath_));
        if (!areas.empty()) {
            result_area_ = areas.front();
        }
    }
}

// Looks up no elements: the press has already happened, so any found now might belong to the new
// page. An alert passed in makes the first look of settle() succeed without a command.
PageAnswer PageAnswer::after_press(webdriver::Browser& driver, Pauser& pauser,
                                   std::optional<std::string> alert) {
    PageAnswer answer(driver, pauser, Marked{});
    answer.dismissed_alert_ = std::move(alert);
    return answer;
}

PageAnswer::PageAnswer(webdriver::Browser& driver, Pauser& pauser, Marked)
    : driver_(driver), pauser_(pauser), marked_(true) {}

// Reading the text serves as the test and leaves the alert open for take_alert(). Errors other
// than NoSuchAlert go on to the caller.
bool PageAnswer::alert_open() {
    try {
        driver_.alert_text();
        return true;
    } catch (const webdriver::NoSuchAlert&) {
        return false;
    }
}

// An exception that is not a driver error is not put down to an alert, so no further command is
// sent for it.
bool PageAnswer::alert_opened_under(const std::exception& error) {
    if (dynamic_cast<const webdriver::Error*>(&error) == nullptr) {
        return false;
    }
    try {
        return alert_open();
    } catch (const std::exception&) {
        return false;  // the look's own error is the one to report
    }
}

// The answer of is_enabled does not matter here, only whether the driver still knows the element.
// Other errors pass through and are not read as staleness.
bool PageAnswer::is_stale(const webdriver::ElementRef& element) {
    try {
        driver_.is_enabled(element);
        return false;
    } catch (const webdriver::StaleElementReference&) {
        return true;
    } catch (const webdriver::NoSuchElement&) {
        // Newer drivers call an element of a document that has gone unknown.
        return true;
    }
}

// A marked answer holds no elements, so the mark must decide first. Otherwise a stale root means a
// whole new document, while a stale result area means a partial update under the same root. With
// no result XPath, only the root can tell.
bool PageAnswer::page_gone() {
    if (marked_) {
        return read_page_state(driver_).gone;
    }
    if (root_ && is_stale(*root_)) {
        return true;
    }
    if (result_area_) {
        return is_stale(*result_area_);
    }
    return !result_area_xpath_.empty() &&
           !driver_.find_all(webdriver::Locator::xpath(result_area_xpath_)).empty();
}

// The order of the look matters. A stored alert ends it without a command, and an open one is
// noticed before `answered` sends commands that could make the driver dismiss it. `answered` is
// captured by reference, so the condition must not be kept beyond this call.
void PageAnswer::settle(double seconds, const std::string& what,
                        const std::function<bool()>& answered) {
    pauser_.settle(seconds, {what, [this, &answered] {
                                 if (dismissed_alert_) {
                                     return true;
                                 }
                                 try {
                                     return alert_open() || answered();
                                 } catch (const webdriver::UnexpectedAlertOpen& error) {
                                     // The driver has dismissed the alert to report it.
                                     dismissed_alert_ = alert_text_of(error.what()).value_or("");
                                     // When the error names no text, "" is stored, so that
                                     // take_alert() still knows there was an alert.
                                     return true;
                                 } catch (const std::exception& error) {
                                     // A browser that has gone answers nothing: the step
                                     // after the wait reports it, as after a fixed pause.
                                     if (is_unreachable_browser(error.what())) {
                                         return true;
                                     }
                                     // An alert that opens during a look can spoil the
                                     // driver's answer to it (ChromeDriver answers null):
                                     // the alert is the page's answer.
                                     if (alert_opened_under(error)) {
                                         return true;
                                     }
                                     // Only a failure with neither a lost browser nor an open
                                     // alert behind it leaves the look as an error.
                                     throw;
                                 }
                             }});
}

AlertAnswer PageAnswer::take_alert() {
    if (dismissed_alert_) {
        AlertAnswer answer;
        // The exchange empties the store, so the same alert is not handed out twice; a later call
        // asks the driver again.
        answer.text = std::exchange(dismissed_alert_, std::nullopt);
        // The driver reported the alert but need not have closed it.
        accept_until_gone(driver_);
        return answer;
    }
    // Without any alert, the answer has no text and carries the driver's error.
    return accept_open_alert(driver_);
}

}  // namespace portal
