/*
 * Plays a browser in memory for tests: a page is a list of elements with references, and locators
 * are compared as text, so no XPath or script is evaluated. Commands other than quit enter through
 * meet_open_alert, or through check_reachable where an open alert must survive, and there delayed
 * reactions, planned failures and alerts act first. Element references are then looked up in the
 * current page, and a missing one counts as stale. A click logs its action and runs the element's
 * reaction, which can swap the page. execute_script recognises scripts by their text and imitates
 * their results on the same page.
 */
#include "flow_scripted_browser.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "portal/login_page.h"
#include "portal/net_error.h"
#include "portal/one_script_press.h"
#include "portal/page_primitives.h"
#include "webdriver/errors.h"
#include "webdriver/protocol.h"

namespace flowtest {

namespace {

// What libcurl and the OS say when the driver's port is closed.
const std::string refused_text =
    "Failed to connect to 127.0.0.1 port 9515 after 0 ms: Couldn't connect to server: "
    "Connection refused";

// Splits only at a bar with a space on both sides, so "//a | //b" gives "//a" and "//b", while
// "//a|//b" stays one part. Text without a separator comes back whole, which means the result has
// at least one part.
std::vector<std::string> union_parts(const std::string& expression) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t bar; (bar = expression.find(" | ", start)) != std::string::npos;
         start = bar + 3) {
        parts.push_back(expression.substr(start, bar - start));
    }
    parts.push_back(expression.substr(start));
    return parts;
}

std::string png_of(const webdriver::Size& size, unsigned colour = 0x008080) {
    // A QImage with a zero side is null and cannot be saved, so each side is at least one pixel: a
    // size of 0 by 24 gives a picture of 1 by 24.
    QImage picture(std::max(1, static_cast<int>(size.width)),
                   std::max(1, static_cast<int>(size.height)), QImage::Format_RGB32);
    picture.fill(QColor::fromRgb(colour));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes.toStdString();
}

// As a browser writes text into an attribute value.
std::string escaped(const std::string& text) {
    std::string html;
    // Each source character is looked at once, so the ampersand of a reference just written is not
    // escaped a second time.
    for (const char c : text) {
        switch (c) {
            case '&':
                html += "&amp;";
                break;
            case '"':
                html += "&quot;";
                break;
            case '<':
                html += "&lt;";
                break;
            case '>':
                html += "&gt;";
                break;
            default:
                html += c;
        }
    }
    return html;
}

}  // namespace

std::vector<webdriver::Locator> xpaths(const std::vector<std::string>& expressions) {
    std::vector<webdriver::Locator> locators;
    for (const auto& expression : expressions) {
        locators.push_back(webdriver::Locator::xpath(expression));
    }
    return locators;
}

void ScriptedBrowser::show(const std::string& url, std::vector<Element> elements) {
    url_ = url;
    page_.clear();
    // The mark belongs to the page that was pressed. Without one, page_state answers "gone" as
    // true, which is how a full page load shows that the old result area has been replaced.
    press_mark_.reset();
    // The document's root: a reference to it goes stale with the page.
    page_.push_back({"e" + std::to_string(next_ref_++),
                     Element{.name = "html", .locators = {webdriver::Locator::xpath("/html")}}});
    // The reference counter runs on from page to page and is never reset. If the old page held e1
    // to e3, the new root is e4, so an old reference cannot match a new element by accident.
    for (auto& element : elements) {
        page_.push_back({"e" + std::to_string(next_ref_++), std::move(element)});
    }
}

void ScriptedBrowser::replace(const std::string& name, Element element) {
    // The newcomer gets its own reference even when it takes over an existing position, so a
    // reference held to the old element goes stale while its neighbours keep theirs. Only the
    // first element with the name is replaced.
    Placed fresh{"e" + std::to_string(next_ref_++), std::move(element)};
    for (auto& placed : page_) {
        if (placed.element.name == name) {
            placed = std::move(fresh);
            return;
        }
    }
    page_.push_back(std::move(fresh));
}

void ScriptedBrowser::remove(const std::string& name) {
    std::erase_if(page_, [&](const Placed& placed) { return placed.element.name == name; });
}

void ScriptedBrowser::later(std::chrono::milliseconds delay, std::function<void()> reaction) {
    due_.push_back({now() + delay, std::move(reaction)});
}

// Runs reactions in order of their due time, not of their registration: with the clock at 500 ms,
// one due at 200 runs before one due at 300, and one due at 600 waits. The clock and the list are
// read afresh on each turn, so a reaction that queues another with no delay has that one run in
// the same call.
void ScriptedBrowser::run_due_reactions() {
    while (!due_.empty()) {
        const auto next = std::min_element(due_.begin(), due_.end(),
                                           [](const Due& a, const Due& b) { return a.at < b.at; });
        if (next->at > now()) {
            return;
        }
        // The reaction is taken out of the list before it runs, because it may call later(), and a
        // push into the vector would invalidate the iterator.
        const auto reaction = std::move(next->reaction);
        due_.erase(next);
        reaction();
    }
}

// The returned reference points into the page's vector, so it holds only until the page is shown
// anew or an element is added, replaced or removed. A missing name fails the test and yields a
// shared placeholder, which lets the caller run on.
Element& ScriptedBrowser::element(const std::string& name) {
    for (auto& placed : page_) {
        if (placed.element.name == name) {
            return placed.element;
        }
    }
    ADD_FAILURE() << "no element " << name << " on " << url_;
    static Element none;
    return none;
}

bool ScriptedBrowser::has_element(const std::string& name) const {
    return std::any_of(page_.begin(), page_.end(),
                       [&](const Placed& placed) { return placed.element.name == name; });
}

// Compares locator texts without evaluating them, and the strategies must be equal. An element
// known by "//a | //b" is found by "//b | //c" through the shared part "//b", but not by another
// spelling of the same path.
bool ScriptedBrowser::matches(const Element& element, const webdriver::Locator& locator) {
    // A union finds whatever one of its parts finds, in document order; an element found by a
    // union is found by each of its parts.
    const auto parts = [](const webdriver::Locator& one) {
        return one.strategy == "xpath" ? union_parts(one.value)
                                       : std::vector<std::string>{one.value};
    };
    const std::vector<std::string> wanted = parts(locator);
    return std::any_of(
        element.locators.begin(), element.locators.end(), [&](const webdriver::Locator& own) {
            if (own.strategy != locator.strategy) {
                return false;
            }
            const std::vector<std::string> own_parts = parts(own);
            return std::any_of(wanted.begin(), wanted.end(), [&](const std::string& part) {
                return std::find(own_parts.begin(), own_parts.end(), part) != own_parts.end();
            });
        });
}

void ScriptedBrowser::check_reachable(const char* command) {
    // Due reactions run before the state is tested, so one that ends the session or cuts the
    // connection already affects this command.
    run_due_reactions();
    if (quit_) {
        throw webdriver::InvalidSessionId("invalid session id",
                                          std::string(command) + ": the session was quit");
    }
    if (unreachable_) {
        throw webdriver::TransportError(
            "transport", std::string(command) + " http://127.0.0.1:9515: " + refused_text);
    }
}

// The order of the checks decides which planned event a command meets. A reaction set for this
// command runs first, so it can still open an alert or add a failure that the checks below then
// see. A lasting failure comes before a single one, which therefore stays unused as long as both
// name the same command. Both are thrown before the alert checks, so an alert already open stays
// open through them.
void ScriptedBrowser::meet_open_alert(const char* command) {
    check_reachable(command);
    if (const auto before = before_command_once.find(command);
        before != before_command_once.end()) {
        const auto reaction = std::move(before->second);
        // Erased before it runs, so the reaction may register a successor for the same command
        // without losing it.
        before_command_once.erase(before);
        reaction();
    }
    if (const auto failing = failing_commands.find(command); failing != failing_commands.end()) {
        throw webdriver::Error("javascript error", failing->second);
    }
    if (const auto once = failing_once.find(command); once != failing_once.end()) {
        // The text is copied first, since erasing the entry destroys the string it holds.
        const std::string text = once->second;
        failing_once.erase(once);
        throw webdriver::Error("timeout", text);
    }
    if (alert_opening_at_next_command) {
        // The exchange empties the plan so that it fires once. Unlike the case below, the alert
        // stays open after the throw: the caller can read or accept it, while a further ordinary
        // command would be the one to dismiss it.
        const std::string text = *std::exchange(alert_opening_at_next_command, std::nullopt);
        open_alert(text);
        throw webdriver::UnexpectedAlertOpen("unexpected alert open",
                                             "unexpected alert open: {Alert text : " + text + "}");
    }
    if (alert_) {
        // The driver's default: dismiss the alert and tell the command about it.
        const std::string text = *alert_;
        alert_.reset();
        throw webdriver::UnexpectedAlertOpen("unexpected alert open",
                                             "unexpected alert open: {Alert text : " + text + "}");
    }
    if (const auto opening = alerts_opening_under.find(command);
        opening != alerts_opening_under.end()) {
        // The alert stays open and the command fails with a plain error instead of an alert error,
        // so the caller learns of the alert only by asking or through its next command.
        open_alert(opening->second);
        alerts_opening_under.erase(opening);
        throw webdriver::Error("unknown error",
                               std::string(command) + ": unexpected answer from the driver: null");
    }
}

// Finds an element by reference, not by name, which is what makes references to replaced elements
// fail. Callers run meet_open_alert first, because a reaction run there may change the page and
// invalidate the result.
ScriptedBrowser::Placed& ScriptedBrowser::placed(const webdriver::ElementRef& element) {
    for (auto& candidate : page_) {
        if (candidate.ref == element.id) {
            return candidate;
        }
    }
    throw webdriver::StaleElementReference(
        "stale element reference", "stale element reference: element is not attached to the page");
}

void ScriptedBrowser::navigate(const std::string& url) {
    meet_open_alert("navigate");
    actions.push_back("navigate " + url);
    // The handler shows the page itself and answers true. With no handler, or an answer of false,
    // the address is shown with nothing but the root element.
    if (!on_navigate || !on_navigate(url)) {
        show(url, {});
    }
}

std::string ScriptedBrowser::current_url() {
    meet_open_alert("current_url");
    return url_;
}

webdriver::ElementRef ScriptedBrowser::find(const webdriver::Locator& locator) {
    // Going through find_all means that both lookups meet faults planned under the one name
    // "find". They differ on no match: find_all answers an empty list, find throws.
    const auto all = find_all(locator);
    if (all.empty()) {
        throw webdriver::NoSuchElement(
            "no such element",
            "no such element: Unable to locate element (" + locator.describe() + ")");
    }
    return all.front();
}

std::vector<webdriver::ElementRef> ScriptedBrowser::find_all(const webdriver::Locator& locator) {
    meet_open_alert("find");
    std::vector<webdriver::ElementRef> found;
    for (const auto& candidate : page_) {
        // Hidden and disabled elements are found too; whether they can be used is decided by the
        // click.
        if (matches(candidate.element, locator)) {
            found.push_back({candidate.ref});
        }
    }
    return found;
}

void ScriptedBrowser::click(const webdriver::ElementRef& element) {
    meet_open_alert("click");
    Placed& target = placed(element);
    // A refused click leaves no line in the action log. The covered flag plays no part here, only
    // in the scripted press.
    if (!target.element.displayed || !target.element.enabled) {
        throw webdriver::Error("element not interactable",
                               "element not interactable: " + target.element.name);
    }
    actions.push_back("click " + target.element.name);
    // The reaction may replace the page, and with it the element.
    if (const auto reaction = target.element.on_click) {
        reaction();
    }
}

void ScriptedBrowser::send_keys(const webdriver::ElementRef& element, const std::string& text) {
    meet_open_alert("send_keys");
    Element& target = placed(element).element;
    if (target.refuses_keys) {
        throw webdriver::Error("element not interactable",
                               "element not interactable: " + target.name);
    }
    // Ctrl+A then Delete empties the field; other keys are typed.
    if (text.starts_with(webdriver::keys::control) || text == std::string(webdriver::keys::del)) {
        target.value.clear();
        return;
    }
    // Typing appends, as in a real input: "12" sent to a field holding "0" leaves "012". A caller
    // that wants just its own text has to empty the field first.
    target.value += text;
    actions.push_back("type " + target.name + " " + text);
}

void ScriptedBrowser::clear(const webdriver::ElementRef& element) {
    meet_open_alert("clear");
    Element& target = placed(element).element;
    target.value.clear();
    actions.push_back("clear " + target.name);
}

bool ScriptedBrowser::is_displayed(const webdriver::ElementRef& element) {
    meet_open_alert("is_displayed");
    return placed(element).element.displayed;
}

bool ScriptedBrowser::is_enabled(const webdriver::ElementRef& element) {
    meet_open_alert("is_enabled");
    return placed(element).element.enabled;
}

webdriver::Size ScriptedBrowser::size(const webdriver::ElementRef& element) {
    meet_open_alert("size");
    return placed(element).element.size;
}

std::string ScriptedBrowser::property(const webdriver::ElementRef& element,
                                      const std::string& name) {
    meet_open_alert("property");
    const Element& target = placed(element).element;
    return name == "value" ? target.value : std::string();
}

std::string ScriptedBrowser::screenshot_png(const webdriver::ElementRef& element) {
    meet_open_alert("screenshot");
    // The element is looked up before the planned failure is tested, so a stale reference is
    // reported as stale even when screenshots fail.
    const Element& target = placed(element).element;
    if (screenshots_fail) {
        throw webdriver::Error("unknown error", "unknown error: cannot take screenshot");
    }
    return png_of(target.size, target.colour);
}

std::string ScriptedBrowser::page_source() {
    meet_open_alert("page_source");
    std::string html = std::string("<html>") + page_marker + "<head><title>" + escaped(url_) +
                       "</title></head><body data-address=\"" + escaped(url_) + "\">\n";
    for (const auto& placed : page_) {
        // The root was added by show(), not by the test, so it is left out of the listed fields.
        if (placed.element.name == "html") {
            continue;
        }
        html += "<input name=\"" + escaped(placed.element.name) + "\" value=\"" +
                escaped(placed.element.value) + "\">\n";
    }
    return html + "</body></html>";
}

std::string ScriptedBrowser::page_screenshot_png() {
    meet_open_alert("page_screenshot");
    return png_of(page_screenshot_size);
}

nlohmann::json ScriptedBrowser::execute_script(const std::string& script,
                                               const nlohmann::json& arguments) {
    // Tested before the common alert check so that faults planned for "press" hit this script
    // alone, and those planned for "script" hit the others. Calling both checks would use up two
    // single events for one command.
    if (script == portal::one_script_press_script) {
        meet_open_alert("press");
        return press(arguments);
    }
    meet_open_alert("script");
    // Looked up on demand, because several scripts take no element as their first argument. The
    // call throws when the reference is stale.
    const auto element_argument = [&]() -> Element& {
        return placed(webdriver::protocol::to_element(arguments.at(0))).element;
    };
    if (script == portal::scroll_into_view_script) {
        // Called only for its stale check; there is no scroll position to change.
        element_argument();
        return nullptr;
    }
    if (script == portal::captcha_reload_script) {
        actions.push_back("reload captcha");
        if (on_captcha_reload) {
            on_captcha_reload();
        }
        return nullptr;
    }
    if (script == portal::captcha_complete_script) {
        return captcha_complete;
    }
    if (script == portal::page_address_and_text_script) {
        // The page's text: what its elements hold, one a line.
        std::string text;
        for (const auto& shown : page_) {
            text += shown.element.value + "\n";
        }
        return nlohmann::json::array({url_, text});
    }
    // From here on scripts are told apart by a fragment of their text, so the order counts: one
    // that contained both this fragment and a later one would be answered as a page state query.
    if (script.find("document.readyState") != std::string::npos) {
        return page_state(arguments);
    }
    if (script.find("datepicker") != std::string::npos) {
        Element& target = element_argument();
        target.value = arguments.at(1).get<std::string>();
        actions.push_back("date " + target.name + " " + target.value);
        return target.value;
    }
    if (script.find("dispatchEvent(new Event('change'))") != std::string::npos) {
        Element& target = element_argument();
        target.value = arguments.at(1).get<std::string>();
        actions.push_back("fill " + target.name + " " + target.value);
        return nullptr;
    }
    ADD_FAILURE() << "unexpected script: " << script;
    return nullptr;
}

const Element* ScriptedBrowser::first_match(const std::string& xpath) const {
    // An empty path stands for nothing to look for, and the page state then reports that item as
    // absent.
    if (xpath.empty()) {
        return nullptr;
    }
    for (const auto& candidate : page_) {
        if (matches(candidate.element, webdriver::Locator::xpath(xpath))) {
            return &candidate.element;
        }
    }
    return nullptr;
}

// The arguments are, in order, pairs of input path and text, the button's path, the path of the
// area to be replaced, and whether to click. Inputs are filled before the button is examined, so a
// press refused for its button leaves the new texts in place and in the log. A refusal is answered
// as text and not thrown.
nlohmann::json ScriptedBrowser::press(const nlohmann::json& arguments) {
    nlohmann::json answer{{"pressed", false}, {"refused", ""}};
    const auto refuse = [&answer](const std::string& why) {
        answer["refused"] = why;
        return answer;
    };
    for (const auto& field : arguments.at(0)) {
        const std::string xpath = field.at(0).get<std::string>();
        auto found = std::find_if(page_.begin(), page_.end(), [&](const Placed& shown) {
            return matches(shown.element, webdriver::Locator::xpath(xpath));
        });
        if (found == page_.end()) {
            return refuse("no input " + xpath);
        }
        found->element.value = field.at(1).get<std::string>();
        actions.push_back("date " + found->element.name + " " + found->element.value);
    }
    const std::string button_xpath = arguments.at(1).get<std::string>();
    auto button = std::find_if(page_.begin(), page_.end(), [&](const Placed& shown) {
        return matches(shown.element, webdriver::Locator::xpath(button_xpath));
    });
    if (button == page_.end()) {
        return refuse("no button");
    }
    if (!button->element.displayed || !button->element.enabled) {
        return refuse("the button is hidden or disabled");
    }
    if (button->element.covered) {
        return refuse("the button is covered");
    }
    // Without the click flag the answer carries the button's reference and "pressed" stays false.
    // No mark is set, and any earlier one stays as it was.
    if (!arguments.at(3).get<bool>()) {
        answer["button"] = webdriver::protocol::from_element({button->ref});
        return answer;
    }
    const std::string replaced = arguments.at(2).get<std::string>();
    std::string area_ref;
    for (const auto& shown : page_) {
        if (matches(shown.element, webdriver::Locator::xpath(replaced))) {
            area_ref = shown.ref;
            break;
        }
    }
    // The mark is set before the reaction runs, as the reaction may already replace the area. Set
    // afterwards, it would record the new area and the replacement would go unnoticed.
    press_mark_ = PressMark{area_ref, replaced};
    actions.push_back("click " + button->element.name);
    script_clicks.push_back(button->element.name);
    answer["pressed"] = true;
    // The reaction may replace the page, and with it the button.
    if (const auto reaction = button->element.on_click) {
        reaction();
    }
    return answer;
}

// Arguments 0 and 1 are the paths of the two date inputs, 2 the result, 3 and 4 two further paths
// to test for, and 5 the id of a login field. A missing input is answered as null, which keeps it
// apart from an input that is empty.
nlohmann::json ScriptedBrowser::page_state(const nlohmann::json& arguments) {
    const auto first = [&](std::size_t index) {
        return first_match(arguments.at(index).get<std::string>());
    };
    const Element* from = first(0);
    const Element* to = first(1);
    const webdriver::Locator login_field =
        webdriver::Locator::id(arguments.at(5).get<std::string>());
    std::string address = url_;
    // The address is lowered so that "Login.aspx" matches too; the cast to unsigned char keeps
    // tolower defined for bytes above 127.
    std::transform(address.begin(), address.end(), address.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool login = address.find("login.aspx") != std::string::npos ||
                       std::any_of(page_.begin(), page_.end(), [&](const Placed& shown) {
                           return matches(shown.element, login_field);
                       });
    bool gone = true;
    // If the area was e7 when pressed, it is gone once no element bears e7, even when a new area
    // e12 matches the same path. If nothing matched at the press, the sign is instead that
    // something matches now.
    if (press_mark_) {
        gone = press_mark_->area_ref.empty()
                   ? first_match(press_mark_->replaced_xpath) != nullptr
                   : std::none_of(page_.begin(), page_.end(), [&](const Placed& shown) {
                         return shown.ref == press_mark_->area_ref;
                     });
    }
    return {{"ready", !loading},
            {"busy", async_post_back},
            {"from", from != nullptr ? nlohmann::json(from->value) : nlohmann::json()},
            {"to", to != nullptr ? nlohmann::json(to->value) : nlohmann::json()},
            {"result", first(2) != nullptr},
            {"login", login},
            {"first", first(3) != nullptr},
            {"second", first(4) != nullptr},
            {"gone", gone}};
}

std::string ScriptedBrowser::alert_text() {
    // Uses the check that leaves alerts alone; the one for ordinary commands would dismiss the
    // very alert that is to be read. Reading does not close it.
    check_reachable("alert_text");
    if (!alert_) {
        throw webdriver::NoSuchAlert("no such alert", "no such alert");
    }
    return *alert_;
}

void ScriptedBrowser::accept_alert() {
    check_reachable("accept_alert");
    if (!alert_) {
        throw webdriver::NoSuchAlert("no such alert", "no such alert");
    }
    actions.push_back("accept alert " + *alert_);
    alert_.reset();
}

void ScriptedBrowser::set_window_rect(int x, int y, int width, int height) {
    meet_open_alert("set_window_rect");
    actions.push_back("window " + std::to_string(x) + " " + std::to_string(y) + " " +
                      std::to_string(width) + " " + std::to_string(height));
}

void ScriptedBrowser::set_timeouts(std::chrono::milliseconds page_load,
                                   std::chrono::milliseconds script) {
    // Set Timeouts does not meet an open alert.
    check_reachable("set_timeouts");
    timeouts = Timeouts{page_load, script};
}

void ScriptedBrowser::delete_all_cookies() {
    meet_open_alert("delete_cookies");
    actions.push_back("delete cookies");
    if (on_delete_cookies) {
        on_delete_cookies();
    }
}

void ScriptedBrowser::quit() {
    actions.push_back("quit");
    // Worked out before the flag is set, so the first quit of a reachable browser succeeds and a
    // second one throws. The call is logged and the session marked as quit in either case.
    const bool was_reachable = !unreachable_ && !quit_;
    quit_ = true;
    if (!was_reachable) {
        throw webdriver::TransportError("transport", "quit: " + refused_text);
    }
}

}  // namespace flowtest
