#include "books/document_date.h"

#include <array>
#include <string>

#include "platform/ascii_case.h"
#include "platform/character_codes.h"
#include "platform/text_trim.h"

namespace books {

namespace {

using namespace std::chrono;

constexpr std::int64_t kLastSerial = 2958465;  // 31 December 9999

// Takes a run of `min`..`max` digits from the front of `text`.
std::optional<int> take_number(std::string_view& text, std::size_t min, std::size_t max) {
    std::size_t n = 0;
    int value = 0;
    while (n < text.size() && platform::is_ascii_digit(text[n])) {
        value = value * 10 + (text[n] - '0');
        ++n;
        if (n > max) {
            return std::nullopt;
        }
    }
    if (n < min) {
        return std::nullopt;
    }
    text.remove_prefix(n);
    return value;
}

std::optional<int> take_month_name(std::string_view& text) {
    static constexpr std::array<std::string_view, 12> names = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    if (text.size() < 3) {
        return std::nullopt;
    }
    const std::string name = platform::ascii_lower(text.substr(0, 3));
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (name == names[i]) {
            text.remove_prefix(3);
            return static_cast<int>(i + 1);
        }
    }
    return std::nullopt;
}

// " HH:MM", " HH:MM:SS", either with " AM" or " PM".
bool is_time_of_day(std::string_view text) {
    if (text.empty() || text.front() != ' ') {
        return false;
    }
    text.remove_prefix(1);
    if (!take_number(text, 1, 2) || !text.starts_with(':')) {
        return false;
    }
    text.remove_prefix(1);
    if (!take_number(text, 2, 2)) {
        return false;
    }
    if (text.starts_with(':')) {
        text.remove_prefix(1);
        if (!take_number(text, 2, 2)) {
            return false;
        }
    }
    if (text.empty()) {
        return true;
    }
    const std::string rest = platform::ascii_lower(text);
    return rest == " am" || rest == " pm";
}

std::optional<year_month_day> parse_serial(std::string_view text) {
    const auto point = text.find('.');
    std::string_view whole = text.substr(0, point);
    if (point != std::string_view::npos) {
        const std::string_view fraction = text.substr(point + 1);
        for (char c : fraction) {
            if (!platform::is_ascii_digit(c)) {
                return std::nullopt;
            }
        }
    }
    const auto serial = take_number(whole, 1, 7);
    if (!serial || !whole.empty()) {
        return std::nullopt;
    }
    return from_excel_serial(*serial);
}

}  // namespace

std::optional<year_month_day> from_excel_serial(std::int64_t serial) {
    if (serial < 1 || serial == 60 || serial > kLastSerial) {
        return std::nullopt;
    }
    const sys_days day_zero =
        serial < 60 ? sys_days{1899y / December / 31} : sys_days{1899y / December / 30};
    return year_month_day{day_zero + days{serial}};
}

std::optional<year_month_day> parse_document_date(std::string_view text) {
    text = platform::trim(text, platform::Spaces::blanks);
    if (!text.empty() && platform::is_ascii_digit(text.front()) &&
        text.find_first_not_of("0123456789.") == std::string_view::npos) {
        return parse_serial(text);
    }
    const auto d = take_number(text, 1, 2);
    if (!d || text.empty() || (text.front() != '/' && text.front() != '-')) {
        return std::nullopt;
    }
    const char separator = text.front();
    text.remove_prefix(1);
    auto m = take_number(text, 1, 2);
    if (!m && separator == '-') {
        m = take_month_name(text);
    }
    if (!m || !text.starts_with(separator)) {
        return std::nullopt;
    }
    text.remove_prefix(1);
    const auto y = take_number(text, 4, 4);
    if (!y || (!text.empty() && !is_time_of_day(text))) {
        return std::nullopt;
    }
    const year_month_day date{year{*y}, month{static_cast<unsigned>(*m)},
                              day{static_cast<unsigned>(*d)}};
    if (!date.ok() || *y == 0) {
        return std::nullopt;
    }
    return date;
}

}  // namespace books
