/*
 * Looks for fixed fragments anywhere in the alert's text and answers with the verdict of the first
 * group that has a hit.
 */
#include "harvest/alert_verdict.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/ascii_case.h"

namespace harvest {

namespace {

bool contains_any(const std::string& text, const auto& needles) {
    return std::any_of(needles.begin(), needles.end(), [&](std::string_view needle) {
        return text.find(needle) != std::string::npos;
    });
}

}  // namespace

AlertVerdict classify_alert_after_go(std::string_view alert_text) {
    // The fragments are in lower case, so the text has to be lowered before the search: "No Record
    // Found" becomes "no record found" and hits "no record".
    const std::string text = platform::ascii_lower(alert_text);
    static constexpr std::array<std::string_view, 3> no_record{"no record", "no data", "no entry"};
    static constexpr std::array<std::string_view, 2> range{"5 days", "more than"};
    if (contains_any(text, no_record)) {
        return AlertVerdict::no_record;
    }
    if (contains_any(text, range)) {
        return AlertVerdict::retry_range;
    }
    return AlertVerdict::other;
}

}  // namespace harvest
