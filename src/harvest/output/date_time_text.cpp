/*
 * Turns a date with an optional time into Excel's serial number, together with the shape it was
 * written in and the width it takes, and builds the number format for such a shape.
 * parse_date_time_text splits at the first blank: the left part goes to parse_date_text, the right
 * to parse_time, which fills in the shape while it consumes its text from the front. The shape
 * then drives both the width and the format, so a change to one of them needs the same change in
 * the other.
 */
#include "harvest/output/date_time_text.h"

#include <chrono>

#include "harvest/output/date_text.h"

namespace harvest {

namespace {

using namespace std::chrono;

constexpr std::size_t kDateWidth = 10;  // dd/mm/yyyy

// Excel counts 1900 as a leap year: days up to 28/02/1900 are numbered from 31/12/1899, later
// days from 30/12/1899.
double excel_day_number(year_month_day date) {
    // 01/01/1900 gives 1 and 28/02/1900 gives 59, both from 31/12/1899; 01/03/1900 gives 61 from
    // 30/12/1899, which leaves 60 for the 29/02/1900 that only Excel knows.
    const sys_days day{date};
    const year_month_day leap_slip{year{1900}, March, std::chrono::day{1}};
    const year_month_day epoch = day < sys_days{leap_slip}
                                     ? year_month_day{year{1899}, December, std::chrono::day{31}}
                                     : year_month_day{year{1899}, December, std::chrono::day{30}};
    return static_cast<double>((day - sys_days{epoch}).count());
}

// Reads exactly `digits` digits, or 1..2 when `digits` is 0.
std::optional<int> read_number(std::string_view& text, int digits) {
    std::size_t n = 0;
    const std::size_t most = digits == 0 ? 2 : static_cast<std::size_t>(digits);
    int value = 0;
    while (n < text.size() && n < most && text[n] >= '0' && text[n] <= '9') {
        value = value * 10 + (text[n] - '0');
        ++n;
    }
    // A fixed width must be met in full, so "5" fails as a minute; on failure the text is left as
    // it was.
    if (n == 0 || (digits != 0 && n != most)) {
        return std::nullopt;
    }
    text.remove_prefix(n);
    return value;
}

bool take(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) {
        return false;
    }
    text.remove_prefix(prefix.size());
    return true;
}

// "h:mm[:ss][ AM|PM]"; answers the seconds since midnight.
std::optional<int> parse_time(std::string_view text, DateTimeShape& shape) {
    // The number of hour digits is how much the view shrinks: "9:05" goes from 4 characters to 3,
    // so the hour had one digit.
    const std::size_t hour_start = text.size();
    auto hour = read_number(text, 0);
    shape.one_digit_hour = hour && hour_start - text.size() == 1;
    if (!hour || !take(text, ":")) {
        return std::nullopt;
    }
    auto minute = read_number(text, 2);
    if (!minute || *minute > 59) {
        return std::nullopt;
    }
    int second = 0;
    if (take(text, ":")) {
        auto read = read_number(text, 2);
        if (!read || *read > 59) {
            return std::nullopt;
        }
        second = *read;
        shape.seconds = true;
    }
    if (text.empty()) {
        shape.clock = DateTimeShape::Clock::twenty_four_hour;
        if (*hour > 23) {
            return std::nullopt;
        }
    } else {
        const bool am = take(text, " AM");
        if (!am && !take(text, " PM")) {
            return std::nullopt;
        }
        if (!text.empty() || *hour < 1 || *hour > 12) {
            return std::nullopt;
        }
        // The remainder turns 12 into 0, so 12 AM is hour 0 and 12 PM is hour 12; 1:30 PM becomes
        // 13:30, or 48600 seconds.
        shape.clock = DateTimeShape::Clock::twelve_hour;
        *hour = *hour % 12 + (am ? 0 : 12);
    }
    return (*hour * 60 + *minute) * 60 + second;
}

std::size_t time_width(DateTimeShape shape) {
    if (shape.clock == DateTimeShape::Clock::none) {
        return 0;
    }
    // " 9:05 PM" counts 6, less 1 for the short hour, plus 3 for the suffix, which makes 8.
    std::size_t width = 1 + 5;  // blank, hh:mm
    width += shape.seconds ? 3 : 0;
    width -= shape.one_digit_hour ? 1 : 0;
    width += shape.clock == DateTimeShape::Clock::twelve_hour ? 3 : 0;
    return width;
}

}  // namespace

std::optional<DateTimeText> parse_date_time_text(std::string_view text) {
    // Without a blank, find answers npos and substr takes the whole text as the date.
    const auto blank = text.find(' ');
    const auto date = parse_date_text(text.substr(0, blank));
    if (!date || date->year() < year{1900}) {
        return std::nullopt;
    }
    DateTimeText result;
    result.serial = excel_day_number(*date);
    if (blank != std::string_view::npos) {
        const auto seconds = parse_time(text.substr(blank + 1), result.shape);
        if (!seconds) {
            return std::nullopt;
        }
        // The time is added as a fraction of the day's 86400 seconds: 18:00 adds 0.75.
        result.serial += *seconds / 86400.0;
    }
    // The date counts as ten characters even when it was written "1/2/2024", since the format pads
    // day and month.
    result.shown_width = kDateWidth + time_width(result.shape);
    return result;
}

std::string date_time_format(DateTimeShape shape) {
    std::string format = "dd/mm/yyyy";
    if (shape.clock == DateTimeShape::Clock::none) {
        return format;
    }
    format += shape.one_digit_hour ? " h:mm" : " hh:mm";
    if (shape.seconds) {
        format += ":ss";
    }
    // With AM/PM in the format Excel shows the hour on the twelve-hour clock, without it on the
    // twenty-four-hour one.
    if (shape.clock == DateTimeShape::Clock::twelve_hour) {
        format += " AM/PM";
    }
    return format;
}

}  // namespace harvest
