#include "webdriver/locator.h"

namespace webdriver {

namespace {

// A CSS string in double quotes: quotes and backslashes escaped.
std::string css_string(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

Locator Locator::id(const std::string& element_id) {
    return Locator{"css selector", "[id=" + css_string(element_id) + "]", "By.id: " + element_id};
}

Locator Locator::xpath(const std::string& expression) {
    return Locator{"xpath", expression, {}};
}

std::string Locator::describe() const {
    if (!shown_as.empty()) {
        return shown_as;
    }
    return "By." + strategy + ": " + value;
}

}  // namespace webdriver
