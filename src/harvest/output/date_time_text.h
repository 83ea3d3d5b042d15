#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace harvest {

// How a date cell was written, so the sheet shows it the same way.
struct DateTimeShape {
    enum class Clock : unsigned char { none, twelve_hour, twenty_four_hour };
    Clock clock = Clock::none;
    bool seconds = false;
    bool one_digit_hour = false;

    bool operator==(const DateTimeShape&) const = default;
};

struct DateTimeText {
    double serial = 0;  // Excel's day number, the time of day as its fraction
    DateTimeShape shape;
    std::size_t shown_width = 0;
};

// "D/M/YYYY" or "DD/MM/YYYY" of a real calendar day from 1900 on (Excel shows nothing
// earlier), alone or followed by one blank and "h:mm[:ss] AM" / "PM" or a 24-hour "H:MM[:SS]".
std::optional<DateTimeText> parse_date_time_text(std::string_view text);

// The Excel number format that writes the value as the shape: "dd/mm/yyyy hh:mm:ss AM/PM".
std::string date_time_format(DateTimeShape shape);

}  // namespace harvest
