/*
 * Builds the rules for reusing recorded fetches from three optional texts. Both helpers trim first
 * and treat blank as unset; after that anything they do not recognise throws. The settings are
 * read one after another, so when several are wrong the message names only the first.
 */
#include "settings/record_settings.h"

#include <algorithm>

#include "platform/ascii_case.h"
#include "platform/text_trim.h"
#include "settings/run_line.h"

namespace settings {

namespace {

// The trimmed value as a whole number from lowest to highest; the default when blank.
int whole_number(const char* name, const std::optional<std::string>& value, int lowest, int highest,
                 int fallback, const char* unit) {
    const std::string text =
        std::string(platform::trim(value.value_or(""), platform::Spaces::ascii));
    if (text.empty()) {
        return fallback;
    }
    // Four digits at most keep std::stoi far from overflow; every range here fits.
    const bool digits_only = text.size() <= 4 && std::all_of(text.begin(), text.end(), [](char c) {
                                 return c >= '0' && c <= '9';
                             });
    // The -1 stands for text that is not a plain number and lies below each range used here, so
    // the one check refuses both kinds. For hours from 0 to 168, "0" and "168" pass, while "169",
    // "-1" and "12h" throw.
    const int number = digits_only ? std::stoi(text) : -1;
    if (number < lowest || number > highest) {
        throw InvalidRecordSetting(std::string(name) + " must be a whole number of " + unit +
                                   " from " + std::to_string(lowest) + " to " +
                                   std::to_string(highest) + ", not \"" + text + "\"");
    }
    return number;
}

// Unlike a lenient switch, this one throws on a misspelt word such as "ture" instead of quietly
// leaving the setting off. The lower-cased word is for comparing; the message shows the text in
// its own letter case.
bool switch_value(const char* name, const std::optional<std::string>& value) {
    const std::string text =
        std::string(platform::trim(value.value_or(""), platform::Spaces::ascii));
    const std::string word = platform::ascii_lower(text);
    if (word == "true" || word == "1" || word == "yes" || word == "on") {
        return true;
    }
    if (word.empty() || word == "false" || word == "0" || word == "no" || word == "off") {
        return false;
    }
    throw InvalidRecordSetting(std::string(name) + " must be true or false, not \"" + text + "\"");
}

}  // namespace

harvest::ReuseSettings record_settings_from(const std::optional<std::string>& settled_after_days,
                                            const std::optional<std::string>& reuse_hours,
                                            const std::optional<std::string>& fetch_all) {
    // An untouched second object supplies the fallbacks, so the default numbers are not repeated
    // here.
    const harvest::ReuseSettings defaults;
    harvest::ReuseSettings settings;
    settings.settled_after_days =
        whole_number("SETTLED_AFTER_DAYS", settled_after_days, harvest::kFewestSettledAfterDays,
                     harvest::kMostSettledAfterDays, defaults.settled_after_days, "days");
    // Zero is a valid number of hours, whereas a blank value means the default.
    settings.reuse_hours = whole_number("REUSE_HOURS", reuse_hours, 0, harvest::kMostReuseHours,
                                        defaults.reuse_hours, "hours");
    settings.fetch_all = switch_value("FETCH_ALL", fetch_all);
    return settings;
}

}  // namespace settings
