/*
 * Converts between slash-separated day, month and year text and std::chrono calendar dates.
 * Parsing moves one cursor through the text field by field, and only a complete text is put to the
 * calendar; day_of turns a refusal into an exception, and formatting goes the other way with fixed
 * padding.
 */
#include "harvest/output/date_text.h"
#include "platform/character_codes.h"

#include <cstdio>
#include <stdexcept>

namespace harvest {

namespace {

// Reads 1..max_digits digits at pos; answers the value or -1.
int read_number(std::string_view text, std::size_t& pos, std::size_t min_digits,
                std::size_t max_digits) {
    std::size_t start = pos;
    int value = 0;
    // In "123/" a two-digit field stops before the 3, and the caller then refuses the text because
    // no slash follows.
    while (pos < text.size() && platform::is_ascii_digit(text[pos]) && pos - start < max_digits) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    std::size_t digits = pos - start;
    return digits >= min_digits ? value : -1;
}

}  // namespace

std::optional<std::chrono::year_month_day> parse_date_text(std::string_view text) {
    std::size_t pos = 0;
    int day = read_number(text, pos, 1, 2);
    // The length test comes before text[pos++], so a text that ends early is not read past its
    // end; a slash that matches is consumed.
    if (day < 0 || pos >= text.size() || text[pos++] != '/') {
        return std::nullopt;
    }
    int month = read_number(text, pos, 1, 2);
    if (month < 0 || pos >= text.size() || text[pos++] != '/') {
        return std::nullopt;
    }
    int year = read_number(text, pos, 4, 4);
    // This refuses year 0000 along with a failed read, and anything left after the fourth digit.
    if (year <= 0 || pos != text.size()) {
        return std::nullopt;
    }
    std::chrono::year_month_day date{std::chrono::year{year},
                                     std::chrono::month{static_cast<unsigned>(month)},
                                     std::chrono::day{static_cast<unsigned>(day)}};
    // The digits alone admit month 0 or 13 and days such as 31/02/2024; ok() refuses them.
    if (!date.ok()) {
        return std::nullopt;
    }
    return date;
}

std::chrono::year_month_day day_of(const std::string& text) {
    const auto day = parse_date_text(text);
    if (!day) {
        throw std::invalid_argument("not a date (DD/MM/YYYY): " + text);
    }
    return *day;
}

std::string format_date_text(std::chrono::year_month_day date) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02u/%02u/%04d", static_cast<unsigned>(date.day()),
                  static_cast<unsigned>(date.month()), static_cast<int>(date.year()));
    return buffer;
}

}  // namespace harvest
