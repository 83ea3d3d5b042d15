/*
 * Turns one change between two fetches of a chunk into the text cells of a row, with the earlier
 * fetch's time given to the minute.
 */
#include "harvest/changes_csv.h"

#include <cstdio>

#include "harvest/output/date_text.h"

namespace harvest {

std::string fetch_time_text(std::chrono::local_seconds time) {
    // Midnight at or before the time, so the remainder lies within one day. Seconds are dropped,
    // not rounded: 09:05:59 gives " 09:05".
    const auto day = std::chrono::floor<std::chrono::days>(time);
    const std::chrono::hh_mm_ss clock{time - day};
    // The blank, five characters and the terminator take 7 of the 8 bytes.
    char hours_minutes[8];
    std::snprintf(hours_minutes, sizeof hours_minutes, " %02d:%02d",
                  static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()));
    return format_date_text(std::chrono::year_month_day{day}) + hours_minutes;
}

std::vector<std::string> change_csv_cells(std::string_view account, std::string_view family,
                                          const ChunkChange& change,
                                          std::chrono::local_seconds previous_fetch) {
    return {std::string(account), std::string(family),
            change.ewb_no,        std::string(change_kind_name(change.kind)),
            change.column,        change.before,
            change.after,         fetch_time_text(previous_fetch)};
}

}  // namespace harvest
