#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace books {

// A document's date as registers and reports write it: DD/MM/YYYY, DD-MM-YYYY, DD-Mon-YYYY
// ("05-Apr-2024", the month in any case), any of them followed by a time of day, which is
// ignored ("05/04/2024 10:15:00 AM"), or an Excel serial number ("45387", "45387.5"), which
// is how a date-formatted workbook cell arrives. Blanks around it are allowed; days that do
// not exist are refused.
std::optional<std::chrono::year_month_day> parse_document_date(std::string_view text);

// The day of an Excel serial number in the 1900 date system: 1 is 1 January 1900. Excel counts
// a 29 February 1900 that never was (serial 60), so serials from 61 on are one day ahead; 60
// itself, 0, negatives and serials past 31 December 9999 are refused.
std::optional<std::chrono::year_month_day> from_excel_serial(std::int64_t serial);

}  // namespace books
