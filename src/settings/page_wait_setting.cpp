#include "settings/page_wait_setting.h"

#include <algorithm>
#include <cctype>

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

}  // namespace

PageWaitSetting page_wait_setting_from(const std::optional<std::string>& page_wait_seconds,
                                       const std::optional<std::string>& fixed_pauses) {
    PageWaitSetting setting;
    setting.fixed_pauses = switched_on(fixed_pauses);
    const std::string text =
        std::string(platform::trim(page_wait_seconds.value_or(""), platform::Spaces::ascii));
    if (text.empty()) {
        return setting;
    }
    const bool digits_only =
        !text.empty() && text.size() <= 4 &&
        std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
    const int seconds = digits_only ? std::stoi(text) : 0;
    if (!digits_only || seconds < shortest_page_wait_seconds ||
        seconds > longest_page_wait_seconds) {
        throw InvalidPageWait("PAGE_WAIT_SECONDS must be a whole number of seconds from " +
                              std::to_string(shortest_page_wait_seconds) + " to " +
                              std::to_string(longest_page_wait_seconds) + ", not \"" + text + "\"");
    }
    setting.limit = std::chrono::seconds(seconds);
    return setting;
}

}  // namespace settings
