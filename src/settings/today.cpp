/*
 * Reads the local date through Qt on each call, as a std::chrono date or as text, so two calls
 * either side of midnight give different days.
 */
#include "settings/today.h"

#include <QDate>

#include "harvest/output/date_text.h"

namespace settings {

std::chrono::year_month_day today() {
    const QDate date = QDate::currentDate();
    return std::chrono::year_month_day{std::chrono::year{date.year()},
                                       std::chrono::month{static_cast<unsigned>(date.month())},
                                       std::chrono::day{static_cast<unsigned>(date.day())}};
}

std::string today_text() {
    return harvest::format_date_text(today());
}

}  // namespace settings
