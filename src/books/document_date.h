#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace books {

// A document's date as registers, returns and reports write it: DD/MM/YYYY, DD-MM-YYYY,
// DD-Mon-YYYY ("05-Apr-2024", the month in any case) or YYYY-MM-DD, any of them followed by a
// time of day, which is ignored ("05/04/2024 10:15:00 AM", "2024-04-05T10:15:00"). Blanks
// around it are allowed; days that do not exist, and plain numbers, are refused.
std::optional<std::chrono::year_month_day> parse_document_date(std::string_view text);

// The same forms with the time of day kept: midnight when there is none. Hours from 1 to 12
// with AM or PM, else from 0 to 23.
std::optional<std::chrono::local_seconds> parse_document_time(std::string_view text);

// Where a workbook counts its date serials from.
enum class DateSystem {
    from_1900,  // 1 is 1 January 1900, and a 29 February 1900 that never was is counted
    from_1904,  // 0 is 1 January 1904, as Mac workbooks may say in their workbook part
};

// The day of an Excel serial number. In the 1900 system serials from 61 on are one day ahead
// of the calendar, for the 29 February 1900 that Excel counts; 60 itself, serials before the
// first day and serials past 31 December 9999 are refused.
std::optional<std::chrono::year_month_day> from_excel_serial(std::int64_t serial,
                                                             DateSystem system);

// A date cell of a workbook as its serial number ("45387", "45387.5": the time is ignored).
std::optional<std::chrono::year_month_day> parse_excel_serial(std::string_view text,
                                                              DateSystem system);

}  // namespace books
