#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "webdriver/locator.h"

namespace webdriver::protocol {

// The key under which W3C WebDriver carries an element reference.
inline constexpr const char* element_key = "element-6066-11e4-a52e-4f735466cecf";

struct Command {
    std::string method;
    std::string path;  // template: {sessionId}, {elementId}
};

// The command table; throws Error for an unknown name.
const Command& command(const std::string& name);

// Puts the parameters into a path template ("/session/{sessionId}/url"), percent-encoded;
// throws Error when one is missing.
std::string fill_path(const std::string& path_template, const nlohmann::json& parameters);

// The "value" of a driver's answer; throws the mapped Error when the answer reports one.
nlohmann::json unwrap_response(long http_status, const std::string& body);

// An element reference in a JSON value, if it is one.
std::optional<ElementRef> as_element(const nlohmann::json& value);
// Throws Error when the value is not an element reference.
ElementRef to_element(const nlohmann::json& value);
nlohmann::json from_element(const ElementRef& element);

// Standard base64, as the driver sends screenshots; throws Error on bad input.
std::string base64_decode(std::string_view text);

}  // namespace webdriver::protocol
