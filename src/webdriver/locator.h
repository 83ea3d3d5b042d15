#pragma once

#include <string>

namespace webdriver {

// How to find elements: a W3C strategy and its value.
struct Locator {
    std::string strategy;  // "css selector" or "xpath"
    std::string value;

    static Locator id(const std::string& element_id);  // [id="..."]
    static Locator xpath(const std::string& expression);
    std::string describe() const;  // for error texts: By.id: txt_username
};

// A reference to one element of the page shown; stale once the element leaves it.
struct ElementRef {
    std::string id;
    bool operator==(const ElementRef&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
};

// Keys of the W3C key table, for send_keys.
namespace keys {
inline constexpr const char* control = "\xEE\x80\x89";  // U+E009
inline constexpr const char* del = "\xEE\x80\x97";      // U+E017
inline constexpr const char* enter = "\xEE\x80\x87";    // U+E007
}  // namespace keys

}  // namespace webdriver
