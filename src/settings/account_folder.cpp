/*
 * Checks whether a username can serve as a folder name and returns the first reason against it,
 * phrased to follow on from a mention of the name. The empty name is ruled out first, which the
 * later look at the last character relies on. Whole names come next, then single bytes, then the
 * ending, and device names last.
 */
#include "settings/account_folder.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/ascii_case.h"

namespace settings {

namespace {

// Slash and backslash are missing here because the path separator check answers for them with its
// own message.
constexpr std::string_view windows_forbidden = "<>:\"|?*";

// Windows opens the device instead of the folder for these, whatever follows the first dot.
bool is_device_name(std::string_view name) {
    // The text before the first dot decides, less its trailing blanks: "nul .txt" becomes "nul"
    // and then "NUL", a device.
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') {
        base.remove_suffix(1);
    }
    const std::string upper = platform::ascii_upper(base);
    for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
        if (upper == device) {
            return true;
        }
    }
    // At least one character must follow the prefix, and it must be a single digit: "COM1" is a
    // device, "COM" and "COM10" are not.
    if (upper.size() < 4 || (!upper.starts_with("COM") && !upper.starts_with("LPT"))) {
        return false;
    }
    const std::string_view number = std::string_view(upper).substr(3);
    // Windows counts the superscript digits one to three as digits here too.
    constexpr std::array<std::string_view, 3> superscripts = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
    return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') ||
           std::find(superscripts.begin(), superscripts.end(), number) != superscripts.end();
}

}  // namespace

std::optional<std::string> account_folder_problem(const std::string& username) {
    if (username.empty()) {
        return "it is empty";
    }
    if (username == "." || username == "..") {
        return "it names the current or the parent folder";
    }
    for (const char c : username) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\') {
            return "it holds a path separator";
        }
        // Compared as unsigned, since the bytes of non-ASCII UTF-8 letters are negative where char
        // is signed and would pass for control characters.
        if (byte < 0x20 || byte == 0x7F) {
            return "it holds a control character";
        }
        if (windows_forbidden.find(c) != std::string_view::npos) {
            return std::string("it holds ") + c + ", which Windows forbids in names";
        }
    }
    if (username.back() == '.' || username.back() == ' ') {
        return "it ends in a dot or a blank, which Windows drops";
    }
    if (is_device_name(username)) {
        return "it is a device name on Windows";
    }
    return std::nullopt;
}

}  // namespace settings
