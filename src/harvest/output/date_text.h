#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace harvest {

// "DD/MM/YYYY" with one- or two-digit day and month and a four-digit year; nothing else.
std::optional<std::chrono::year_month_day> parse_date_text(std::string_view text);

// As parse_date_text, for a text that must be a date: else std::invalid_argument naming it.
std::chrono::year_month_day day_of(const std::string& text);

// Zero-padded "DD/MM/YYYY".
std::string format_date_text(std::chrono::year_month_day date);

}  // namespace harvest
