/*
 * Turns three optional texts into the page wait settings. The two numbers are checked strictly and
 * a bad one throws, while the switch is lenient and treats any unknown word as off. The defaults
 * come from the initialisers of PageWaitSetting, which are passed along as the fallback.
 */
#include "settings/page_wait_setting.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/ascii_case.h"
#include "platform/text_trim.h"
#include "settings/run_line.h"

namespace settings {

namespace {

bool switched_on(const std::optional<std::string>& value) {
    if (!value) {
        return false;
    }
    const std::string word =
        platform::ascii_lower(std::string(platform::trim(*value, platform::Spaces::ascii)));
    return word == "true" || word == "1" || word == "yes" || word == "on";
}

// Whole seconds in range, or `otherwise` when unset or blank.
std::chrono::seconds seconds_from(const char* key, const std::optional<std::string>& value,
                                  std::chrono::seconds otherwise) {
    const std::string text =
        std::string(platform::trim(value.value_or(""), platform::Spaces::ascii));
    if (text.empty()) {
        return otherwise;
    }
    // Signs, points and inner blanks are refused, and the cap of four digits keeps std::stoi from
    // overflowing. Leading zeros count towards it: "0060" gives 60, but "00060" is refused.
    const bool digits_only =
        text.size() <= 4 &&
        std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
    const int seconds = digits_only ? std::stoi(text) : 0;
    // Both ends are allowed: 5 and 600 pass, 4 and 601 throw. The 0 put in for unreadable text is
    // never returned.
    if (!digits_only || seconds < shortest_page_wait_seconds ||
        seconds > longest_page_wait_seconds) {
        throw InvalidPageWait(key, std::string(key) + " must be a whole number of seconds from " +
                                       std::to_string(shortest_page_wait_seconds) + " to " +
                                       std::to_string(longest_page_wait_seconds) + ", not \"" +
                                       text + "\"");
    }
    return std::chrono::seconds(seconds);
}

}  // namespace

// The key is kept apart from the message, so a handler can tell which setting failed without
// parsing text.
InvalidPageWait::InvalidPageWait(std::string key, const std::string& text)
    : std::runtime_error(text), key_(std::move(key)) {}

PageWaitSetting page_wait_setting_from(const std::optional<std::string>& page_wait_seconds,
                                       const std::optional<std::string>& fixed_pauses,
                                       const std::optional<std::string>& download_wait_seconds) {
    PageWaitSetting setting;
    setting.fixed_pauses = switched_on(fixed_pauses);
    // Checked before the download wait, so when both are wrong only this one is reported.
    setting.limit = seconds_from("PAGE_WAIT_SECONDS", page_wait_seconds, setting.limit);
    setting.download_limit =
        seconds_from("DOWNLOAD_WAIT_SECONDS", download_wait_seconds, setting.download_limit);
    return setting;
}

}  // namespace settings
