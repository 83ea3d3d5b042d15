/*
 * Builds locators and turns them back into readable text. describe undoes the quoting that id
 * applies, so the two must change together.
 */
#include "webdriver/locator.h"

#include <string_view>

namespace webdriver {

namespace {

// A CSS string in double quotes: quotes and backslashes escaped.
std::string css_string(const std::string& text) {
    // For a"b the result is "a\"b", outer quotes included.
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
    return Locator{"css selector", "[id=" + css_string(element_id) + "]"};
}

Locator Locator::xpath(const std::string& expression) {
    return Locator{"xpath", expression};
}

std::string Locator::describe() const {
    // Name an id locator as the caller wrote it.
    constexpr std::string_view prefix = "[id=\"";
    constexpr std::string_view suffix = "\"]";
    // The size test keeps prefix and suffix from sharing a quote: [id="] has 6 characters, fewer
    // than 5 + 2, and would make the length below wrap around.
    if (strategy == "css selector" && value.size() >= prefix.size() + suffix.size() &&
        value.starts_with(prefix) && value.ends_with(suffix)) {
        std::string id;
        const std::string_view quoted(value.data() + prefix.size(),
                                      value.size() - prefix.size() - suffix.size());
        for (std::size_t i = 0; i < quoted.size(); ++i) {
            // A backslash is dropped and the character after it kept, even when that is another
            // backslash.
            if (quoted[i] == '\\' && i + 1 < quoted.size()) {
                ++i;
            }
            id += quoted[i];
        }
        return "By.id: " + id;
    }
    return "By." + strategy + ": " + value;
}

}  // namespace webdriver
