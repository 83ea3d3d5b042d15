/*
 * Translates between callers' terms and the WebDriver wire format, keeping no state but constant
 * tables built on first use. A request takes its method and path template from command and its
 * finished path from fill_path. The reply goes through unwrap_response, which hands on the value
 * or throws. Element references cross in both directions through as_element, to_element and
 * from_element, while base64_decode turns screenshot text into bytes.
 */
#include "webdriver/protocol.h"

#include <array>
#include <cctype>
#include <map>

#include "webdriver/errors.h"

namespace webdriver::protocol {

// The table is static and const, so the returned reference stays valid after the call and can be
// read from several threads. Each {name} in a path must match a key that the caller passes to
// fill_path.
const Command& command(const std::string& name) {
    static const std::map<std::string, Command> table = {
        {"status", {"GET", "/status"}},
        {"shutdown", {"GET", "/shutdown"}},
        {"newSession", {"POST", "/session"}},
        {"deleteSession", {"DELETE", "/session/{sessionId}"}},
        {"navigateTo", {"POST", "/session/{sessionId}/url"}},
        {"getCurrentUrl", {"GET", "/session/{sessionId}/url"}},
        {"findElement", {"POST", "/session/{sessionId}/element"}},
        {"findElements", {"POST", "/session/{sessionId}/elements"}},
        {"elementClick", {"POST", "/session/{sessionId}/element/{elementId}/click"}},
        {"elementSendKeys", {"POST", "/session/{sessionId}/element/{elementId}/value"}},
        {"elementClear", {"POST", "/session/{sessionId}/element/{elementId}/clear"}},
        {"isElementDisplayed", {"GET", "/session/{sessionId}/element/{elementId}/displayed"}},
        {"isElementEnabled", {"GET", "/session/{sessionId}/element/{elementId}/enabled"}},
        {"getElementRect", {"GET", "/session/{sessionId}/element/{elementId}/rect"}},
        {"takeElementScreenshot", {"GET", "/session/{sessionId}/element/{elementId}/screenshot"}},
        {"getPageSource", {"GET", "/session/{sessionId}/source"}},
        {"takeScreenshot", {"GET", "/session/{sessionId}/screenshot"}},
        {"executeScript", {"POST", "/session/{sessionId}/execute/sync"}},
        {"getAlertText", {"GET", "/session/{sessionId}/alert/text"}},
        {"acceptAlert", {"POST", "/session/{sessionId}/alert/accept"}},
        {"setWindowRect", {"POST", "/session/{sessionId}/window/rect"}},
        {"getElementProperty", {"GET", "/session/{sessionId}/element/{elementId}/property/{name}"}},
        {"deleteAllCookies", {"DELETE", "/session/{sessionId}/cookie"}},
        {"setTimeouts", {"POST", "/session/{sessionId}/timeouts"}},
    };
    if (const auto it = table.find(name); it != table.end()) {
        return it->second;
    }
    throw Error("unknown command", "unknown command: " + name);
}

namespace {

// Works byte by byte, so a character of several UTF-8 bytes becomes several escapes. A slash
// becomes %2F and so cannot add a segment to the path.
std::string percent_encode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        // std::isalnum is undefined for negative values, and a plain char above 0x7F may be
        // negative; the shift below needs the unsigned value too.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0xF];
        }
    }
    return encoded;
}

}  // namespace

// Copies the text between placeholders and replaces each placeholder in one pass, so braces inside
// a parameter's value are never expanded. With sessionId "a b", "/session/{sessionId}/url" becomes
// "/session/a%20b/url".
std::string fill_path(const std::string& path_template, const nlohmann::json& parameters) {
    std::string path;
    std::size_t pos = 0;
    while (pos < path_template.size()) {
        const std::size_t open = path_template.find('{', pos);
        if (open == std::string::npos) {
            path += path_template.substr(pos);
            break;
        }
        const std::size_t close = path_template.find('}', open);
        if (close == std::string::npos) {
            throw Error("invalid argument", "unclosed parameter in " + path_template);
        }
        path += path_template.substr(pos, open - pos);
        const std::string name = path_template.substr(open + 1, close - open - 1);
        // Indexing a const JSON object with an absent key is undefined, so contains has to come
        // first. A number is refused as well: path parameters must be strings.
        if (!parameters.is_object() || !parameters.contains(name) ||
            !parameters[name].is_string()) {
            throw Error("invalid argument", "missing parameter " + name + " for " + path_template);
        }
        path += percent_encode(parameters[name].get<std::string>());
        pos = close + 1;
    }
    return path;
}

nlohmann::json unwrap_response(long http_status, const std::string& body) {
    // With false as the third argument a syntax error yields a discarded value instead of a parser
    // exception, so it is reported as an Error like the other malformed answers.
    nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
    if (answer.is_discarded() || !answer.is_object() || !answer.contains("value")) {
        throw Error("unknown error", "unreadable answer from the driver (HTTP " +
                                         std::to_string(http_status) + "): " + body.substr(0, 500));
    }
    nlohmann::json& value = answer["value"];
    // Looked at before the HTTP status, because the driver's own code picks a more exact error
    // than the status could.
    if (value.is_object() && value.contains("error") && value["error"].is_string()) {
        const std::string code = value["error"].get<std::string>();
        std::string message = value.value("message", std::string());
        if (message.empty()) {
            message = code;
        }
        throw_for_code(code, message);
    }
    // Reached by a failure status whose value holds no error code.
    if (http_status >= 400) {
        throw Error("unknown error", "HTTP " + std::to_string(http_status) + ": " + body);
    }
    // value refers into the local answer, so without the move the whole tree would be copied,
    // which matters for large screenshots.
    return std::move(value);
}

// Tests the shape without throwing, for values that may or may not be elements.
std::optional<ElementRef> as_element(const nlohmann::json& value) {
    if (value.is_object() && value.contains(element_key) && value[element_key].is_string()) {
        return ElementRef{value[element_key].get<std::string>()};
    }
    return std::nullopt;
}

ElementRef to_element(const nlohmann::json& value) {
    if (auto element = as_element(value)) {
        return *element;
    }
    throw Error("unknown error", "not an element reference: " + value.dump());
}

nlohmann::json from_element(const ElementRef& element) {
    return {{element_key, element.id}};
}

// Gathers 6 bits per digit and emits a byte whenever 8 are there. For "TWE=": T (19) and W (22)
// make 12 bits, giving 'M' with 4 left over; E (4) makes 10, giving 'a' with 2 left over, which
// are dropped.
std::string base64_decode(std::string_view text) {
    static const std::array<int, 256> digits = [] {
        std::array<int, 256> table{};
        // -1 marks characters outside the alphabet; 0 would not do, as it is the digit for 'A'.
        table.fill(-1);
        const std::string_view alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (std::size_t i = 0; i < alphabet.size(); ++i) {
            table[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
        }
        return table;
    }();
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    unsigned int bits = 0;
    int count = 0;
    std::size_t padding = 0;
    for (const char c : text) {
        if (c == '=') {
            ++padding;
            continue;
        }
        if (c == '\n' || c == '\r') {
            continue;
        }
        const int digit = digits[static_cast<unsigned char>(c)];
        // Once a '=' has been seen, only more padding or line breaks may follow.
        if (digit < 0 || padding > 0) {
            throw Error("unknown error", "bad base64 data");
        }
        // Old bits fall off the top of the unsigned value harmlessly, since fewer than 8 are still
        // pending here.
        bits = (bits << 6) | static_cast<unsigned int>(digit);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    // Six bits left over mean a lone last digit, too little for a byte. Absent padding is
    // accepted: "TWE" decodes like "TWE=".
    if (padding > 2 || count >= 6) {
        throw Error("unknown error", "bad base64 data");
    }
    return bytes;
}

}  // namespace webdriver::protocol
