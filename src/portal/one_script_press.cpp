/*
 * Fills inputs, checks a button and clicks it within one script, so that no other task of the page
 * runs between the checks and the click. Both entry points send the same script, and its last
 * argument decides whether it clicks the button or hands it back. The first check that fails ends
 * the script with a reason, and inputs filled by then stay filled.
 */
#include "portal/one_script_press.h"

#include <nlohmann/json.hpp>

#include "portal/date_setter_script.h"
#include "webdriver/browser.h"
#include "webdriver/protocol.h"

namespace portal {

namespace {

// The date setter comes first because the loop calls its setDate. The mark is set before the
// click, as a click handler may replace the area at once. It lives on the window object, so a
// newly loaded document does not have it.
std::string build_script() {
    return std::string(date_setter_function) + "var markName = '" + press_mark_name + "';\n" +
           R"(var fields = arguments[0], buttonXpath = arguments[1], replacedXpath = arguments[2],
    click = arguments[3];
function first(xpath) {
    if (!xpath) { return null; }
    return document.evaluate(xpath, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE,
                             null).singleNodeValue;
}
var answer = {pressed: false, refused: ''};
for (var i = 0; i < fields.length; i++) {
    var field = first(fields[i][0]);
    if (!field) { answer.refused = 'no input ' + fields[i][0]; return answer; }
    var kept = setDate(field, fields[i][1]);
    if (kept !== fields[i][1]) { answer.refused = 'the input kept ' + kept; return answer; }
}
var button = first(buttonXpath);
if (!button) { answer.refused = 'no button'; return answer; }
var style = window.getComputedStyle(button);
if (button.disabled || style.visibility === 'hidden' || button.getClientRects().length === 0) {
    answer.refused = 'the button is hidden or disabled';
    return answer;
}
button.scrollIntoView(true);
var box = button.getBoundingClientRect();
var topmost = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
if (!topmost || (topmost !== button && !button.contains(topmost))) {
    answer.refused = 'the button is covered';
    return answer;
}
if (!click) { answer.button = button; return answer; }
window[markName] = {area: first(replacedXpath), replaced: replacedXpath};
button.click();
answer.pressed = true;
return answer;)";
}

}  // namespace

// The static string owns the characters, so the pointer stays valid after the lambda returns. It
// is set during start-up, so initialisers of globals in other files must not rely on it.
const char* const one_script_press_script = [] {
    static const std::string script = build_script();
    return script.c_str();
}();

PressAnswer press_in_one_script(webdriver::Browser& driver, const std::vector<FieldValue>& fields,
                                const std::string& button_xpath,
                                const std::string& replaced_xpath) {
    nlohmann::json pairs = nlohmann::json::array();
    for (const auto& field : fields) {
        pairs.push_back(nlohmann::json::array({field.xpath, field.value}));
    }
    PressAnswer answer;
    const nlohmann::json result =
        driver.execute_script(one_script_press_script,
                              nlohmann::json::array({pairs, button_xpath, replaced_xpath, true}));
    // A null answer, for example, gives "the script answered null" and leaves `pressed` false.
    if (!result.is_object()) {
        answer.refused = "the script answered " + result.dump();
        return answer;
    }
    answer.pressed = result.value("pressed", false);
    answer.refused = result.value("refused", std::string());
    return answer;
}

std::optional<webdriver::ElementRef> clickable_in_one_script(webdriver::Browser& driver,
                                                             const std::string& button_xpath) {
    // The empty list skips the filling loop, and `false` ends the script before it sets the mark,
    // so the mark of an earlier press stays as it was.
    const nlohmann::json result = driver.execute_script(
        one_script_press_script,
        nlohmann::json::array({nlohmann::json::array(), button_xpath, "", false}));
    // The script adds "button" only after the checks have passed; its reason for refusing is
    // dropped here.
    if (!result.is_object() || !result.contains("button")) {
        return std::nullopt;
    }
    return webdriver::protocol::as_element(result["button"]);
}

}  // namespace portal
