/*
 * Turns written dates and Excel serial numbers into calendar days. Small helpers each take one
 * piece off the front of the caller's string_view, so calls must follow the order of the text, and
 * what is left decides whether a time of day is read. parse_document_time does the reading for
 * both written forms, and parse_document_date drops the time from its result. Serials found in
 * text go through parse_excel_serial to from_excel_serial, which knows both date systems. Text or
 * serials that do not read come back as nullopt, so a caller can try another form.
 */
#include "books/document_date.h"

#include <array>
#include <string>

#include "platform/ascii_case.h"
#include "platform/character_codes.h"
#include "platform/text_trim.h"

namespace books {

namespace {

using namespace std::chrono;

constexpr std::int64_t kLastSerial1900 = 2958465;  // 31 December 9999
// 1 January 1904 is serial 1462 in the 1900 system and 0 in this one, so 31 December 9999 is
// 2957003 here.
constexpr std::int64_t kLastSerial1904 = kLastSerial1900 - 1462;

// Takes a run of `min`..`max` digits from the front of `text`.
std::optional<int> take_number(std::string_view& text, std::size_t min, std::size_t max) {
    std::size_t n = 0;
    int value = 0;
    while (n < text.size() && platform::is_ascii_digit(text[n])) {
        value = value * 10 + (text[n] - '0');
        ++n;
        // A run that is too long is refused, not split: "20245" is no four-digit year. Stopping at
        // the first digit too many also keeps `value` within an int, as callers ask for at most 7
        // digits.
        if (n > max) {
            return std::nullopt;
        }
    }
    if (n < min) {
        return std::nullopt;
    }
    // The view is shortened only on success. take_day_first relies on this to try a month name at
    // the same place after digits fail.
    text.remove_prefix(n);
    return value;
}

bool take(std::string_view& text, char c) {
    if (!text.starts_with(c)) {
        return false;
    }
    text.remove_prefix(1);
    return true;
}

// Gives 1 to 12 and takes just three letters, so "April" leaves "il" behind and then fails at the
// separator.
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

// "HH:MM" or "HH:MM:SS", then " AM" or " PM" or nothing: seconds from midnight.
std::optional<seconds> time_of_day(std::string_view text) {
    const auto h = take_number(text, 1, 2);
    if (!h || !take(text, ':')) {
        return std::nullopt;
    }
    const auto m = take_number(text, 2, 2);
    // Seconds stay 0 when there is no second colon; they become nullopt only when that colon is
    // not followed by exactly two digits.
    std::optional<int> s = 0;
    if (m && take(text, ':')) {
        s = take_number(text, 2, 2);
    }
    if (!m || !s || *m > 59 || *s > 59) {
        return std::nullopt;
    }
    int hour = *h;
    const std::string rest = platform::ascii_lower(text);
    if (rest == " am" || rest == " pm") {
        if (hour < 1 || hour > 12) {
            return std::nullopt;
        }
        // The remainder by 12 puts 12 AM at hour 0 and 12 PM at 12, while 1 PM becomes 13.
        hour = hour % 12 + (rest == " pm" ? 12 : 0);
    } else if (!rest.empty() || hour > 23) {
        return std::nullopt;
    }
    return hours(hour) + minutes(*m) + seconds(*s);
}

std::optional<year_month_day> calendar_day(int y, int m, int d) {
    const year_month_day date{year{y}, month{static_cast<unsigned>(m)},
                              day{static_cast<unsigned>(d)}};
    // ok() refuses days such as 31 April, but chrono counts year 0 as valid, so that needs its own
    // test.
    return date.ok() && y != 0 ? std::optional(date) : std::nullopt;
}

// YYYY-MM-DD, leaving what follows in `text`.
std::optional<year_month_day> take_iso_day(std::string_view& text) {
    const auto y = take_number(text, 4, 4);
    if (!y || !take(text, '-')) {
        return std::nullopt;
    }
    const auto m = take_number(text, 2, 2);
    if (!m || !take(text, '-')) {
        return std::nullopt;
    }
    const auto d = take_number(text, 2, 2);
    return d ? calendar_day(*y, *m, *d) : std::nullopt;
}

// DD/MM/YYYY, DD-MM-YYYY or DD-Mon-YYYY, leaving what follows in `text`.
std::optional<year_month_day> take_day_first(std::string_view& text) {
    const auto d = take_number(text, 1, 2);
    if (!d || text.empty() || (text.front() != '/' && text.front() != '-')) {
        return std::nullopt;
    }
    // The separator found first must come back after the month: "05/04-2024" is refused.
    const char separator = text.front();
    text.remove_prefix(1);
    auto m = take_number(text, 1, 2);
    // Month names are tried only between hyphens; "05/Apr/2024" is refused.
    if (!m && separator == '-') {
        m = take_month_name(text);
    }
    if (!m || !take(text, separator)) {
        return std::nullopt;
    }
    const auto y = take_number(text, 4, 4);
    return y ? calendar_day(*y, *m, *d) : std::nullopt;
}

}  // namespace

std::optional<local_seconds> parse_document_time(std::string_view text) {
    text = platform::trim(text, platform::Spaces::blanks);
    const bool iso = text.size() > 4 && text[4] == '-';
    const auto date = iso ? take_iso_day(text) : take_day_first(text);
    if (!date) {
        return std::nullopt;
    }
    const local_seconds midnight{local_days{*date}};
    if (text.empty()) {
        return midnight;
    }
    // A blank may lead to the time after either form, a "T" only after a year-first day.
    // time_of_day then has to use up all the rest, or the whole text is refused.
    if (!text.starts_with(' ') && !(iso && text.starts_with('T'))) {
        return std::nullopt;
    }
    const auto time = time_of_day(text.substr(1));
    return time ? std::optional(midnight + *time) : std::nullopt;
}

std::optional<year_month_day> parse_document_date(std::string_view text) {
    const auto time = parse_document_time(text);
    if (!time) {
        return std::nullopt;
    }
    return year_month_day{floor<days>(*time)};
}

std::optional<year_month_day> from_excel_serial(std::int64_t serial, DateSystem system) {
    if (system == DateSystem::from_1904) {
        if (serial < 0 || serial > kLastSerial1904) {
            return std::nullopt;
        }
        return year_month_day{sys_days{1904y / January / 1} + days{serial}};
    }
    if (serial < 1 || serial == 60 || serial > kLastSerial1900) {
        return std::nullopt;
    }
    // Serial 59 is 28 February 1900, counted from 31 December 1899. From 61 on the base moves back
    // a day to skip the uncounted 60: 61 is 1 March 1900 and 45387 is 5 April 2024.
    const sys_days day_zero =
        serial < 60 ? sys_days{1899y / December / 31} : sys_days{1899y / December / 30};
    return year_month_day{day_zero + days{serial}};
}

std::optional<year_month_day> parse_excel_serial(std::string_view text, DateSystem system) {
    text = platform::trim(text, platform::Spaces::blanks);
    const auto point = text.find('.');
    std::string_view whole = text.substr(0, point);
    // The fraction is the time of day and is dropped, but it must still be digits, so "45387.5x"
    // is refused; "45387." passes with an empty one.
    if (point != std::string_view::npos &&
        text.substr(point + 1).find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    // Seven digits are enough for the last serial, 2958465. Anything left in `whole`, such as a
    // sign or a letter, refuses the cell.
    const auto serial = take_number(whole, 1, 7);
    if (!serial || !whole.empty()) {
        return std::nullopt;
    }
    return from_excel_serial(*serial, system);
}

}  // namespace books
