/*
 * Runs tables of text through the readers of amounts, document dates, times of day and Excel
 * serials, and compares each answer with the value written beside it. A refusal is an empty
 * optional, so the tables mix text that must be read with text that must be turned away. Amounts
 * are whole paise and dates are calendar values, which keeps the comparisons exact. The tests
 * share no state, so a new form is covered by adding a row.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "books/amount_paise.h"
#include "books/document_date.h"

namespace books {
namespace {

using namespace std::chrono;

struct AmountCase {
    const char* text;
    // Hundredths of a rupee, so 0.05 is 5. No value means a refusal, which differs from zero: "0"
    // gives 0 while an empty text gives nothing.
    std::optional<std::int64_t> paise;
};

TEST(AmountPaise, ReadsRegisterAmountsExactly) {
    // Western and Indian grouping must agree: 1,23,45,678.50 and 12,345,678.50 are both 1234567850
    // paise. The last group has three digits and the middle ones are all of two or all of three,
    // so 1,234,56,789 is refused. Fifteen whole digits are the most accepted, which keeps the
    // paise well inside 64 bits.
    const AmountCase cases[] = {
        {"1,23,45,678.50", 1234567850},
        {"12,345,678.50", 1234567850},
        {"1234567850", 123456785000},
        {"0.5", 50},
        {"0.05", 5},
        {".5", std::nullopt},
        {"5.", std::nullopt},
        {"1.250", 125},  // extra zeros say nothing more
        {"1.2500000", 125},
        {"1.251", std::nullopt},
        {"₹1,234.00", 123400},
        {"₹ 1,234", 123400},
        {"Rs.1,234.56", 123456},
        {"Rs 99", 9900},
        {"INR 1,00,000", 10000000},
        {"  1,234.00\u00A0", 123400},
        {"-1,234.00", -123400},
        {"-₹1,234.00", -123400},
        {"₹-1,234.00", -123400},
        {"(1,234.00)", -123400},
        {"( ₹ 1,234.00 )", -123400},
        {"(-1,234.00)", std::nullopt},  // two negatives say something went wrong
        {"--5", std::nullopt},
        {"+5", 500},
        {"0", 0},
        {"-0.00", 0},
        {"007", 700},
        {"999999999999999.99", 99999999999999999},
        {"1000000000000000", std::nullopt},  // sixteen whole digits
        {"1,2345", std::nullopt},
        {"12,34,567", 123456700},
        {"123,45,678", std::nullopt},    // Indian groups but three in front
        {"1,234,56,789", std::nullopt},  // mixed groups
        {"1,23", std::nullopt},
        {",123", std::nullopt},
        {"1,,234", std::nullopt},
        {"1 234", std::nullopt},
        {"1.2.3", std::nullopt},
        {"12a", std::nullopt},
        {"₹", std::nullopt},
        {"()", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"1E+5", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_amount_paise(c.text), c.paise);
    }
}

struct DateCase {
    const char* text;
    std::optional<year_month_day> date;
};

TEST(DocumentDate, ReadsTheFormsRegistersAndReportsUse) {
    // The day comes first unless a four-digit year leads: 05/04/2024 is 5 April, and 05/13/2024
    // fails for want of a month 13. A time after the date is dropped from the result but must
    // still be readable, so "noon" refuses the whole text.
    const DateCase cases[] = {
        {"05/04/2024", 2024y / April / 5},
        {"5/4/2024", 2024y / April / 5},
        {"05-04-2024", 2024y / April / 5},
        {"05-Apr-2024", 2024y / April / 5},
        {"05-APR-2024", 2024y / April / 5},
        {"5-apr-2024", 2024y / April / 5},
        {"31-Dec-2023", 2023y / December / 31},
        {" 05/04/2024 ", 2024y / April / 5},
        {"05/04/2024 10:15:00 AM", 2024y / April / 5},
        {"05/04/2024 1:15:00 pm", 2024y / April / 5},
        {"05/04/2024 13:15", 2024y / April / 5},
        {"29/02/2024", 2024y / February / 29},
        {"29/02/2023", std::nullopt},
        {"31/04/2024", std::nullopt},
        {"00/04/2024", std::nullopt},
        {"05/13/2024", std::nullopt},
        {"05/04/24", std::nullopt},
        {"05/04-2024", std::nullopt},  // separators differ
        {"05/Apr/2024", std::nullopt},
        {"05-Apl-2024", std::nullopt},
        {"05/04/2024 noon", std::nullopt},
        {"05/04/2024 10:15:00 XM", std::nullopt},
        {"05/04/2024x", std::nullopt},
        {"2024-04-05", 2024y / April / 5},
        {" 2024-04-05T10:15:00 ", 2024y / April / 5},
        {"2024-04-05 10:15", 2024y / April / 5},
        {"2024-4-5", std::nullopt},
        {"2024-04-31", std::nullopt},
        {"2024/04/05", std::nullopt},
        {"05-04-2024T10:15", std::nullopt},  // the T goes with the year first
        {"45387", std::nullopt},             // a serial is a workbook's, not a text's
        {"45387.75", std::nullopt},
        {"0", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_document_date(c.text), c.date);
    }
}

TEST(DocumentDate, KeepsTheTimeOfDay) {
    using namespace std::chrono;
    // Local days carry no time zone, so the expected times are plain sums from midnight whatever
    // the machine's zone.
    const local_days april_5{2024y / April / 5};
    const struct {
        const char* text;
        // A date without a time is midnight, not a refusal. With AM or PM the hour runs from 1 to
        // 12: 12:05 AM is 0:05, while 13:15 PM and 0:15 AM are refused.
        std::optional<local_seconds> time;
    } cases[] = {
        {"05/04/2024", april_5},
        {"05/04/2024 10:15:30 AM", april_5 + 10h + 15min + 30s},
        {"05/04/2024 10:15 pm", april_5 + 22h + 15min},
        {"05/04/2024 12:05:00 AM", april_5 + 5min},
        {"05/04/2024 12:05:00 PM", april_5 + 12h + 5min},
        {"05/04/2024 23:59", april_5 + 23h + 59min},
        {"2024-04-05T07:08:09", april_5 + 7h + 8min + 9s},
        {"05-Apr-2024 1:02 AM", april_5 + 1h + 2min},
        {"05/04/2024 13:15 PM", std::nullopt},
        {"05/04/2024 0:15 AM", std::nullopt},
        {"05/04/2024 24:00", std::nullopt},
        {"05/04/2024 10:60", std::nullopt},
        {"05/04/2024 10:15:61", std::nullopt},
        {"05/04/2024 10:5", std::nullopt},
        {"05/04/202410:15", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_document_time(c.text), c.time);
    }
}

// One serial names different days in the two systems, 1,462 days apart: 45387 from 1900 and 43925
// from 1904 are both 5 April 2024.
struct SerialCase {
    const char* text;
    std::optional<year_month_day> from_1900;
    std::optional<year_month_day> from_1904;
};

TEST(DocumentDate, CountsExcelSerialsInEitherDateSystem) {
    // The 1900 system counts a 29 February 1900 that the calendar lacks: 59 is 28 February, 60
    // names no day and 61 is 1 March, so one fixed offset cannot serve both sides of 60. Both
    // systems end at 31 December 9999. A fraction is the time of day and leaves the date alone.
    const SerialCase cases[] = {
        {"0", std::nullopt, 1904y / January / 1},
        {"1", 1900y / January / 1, 1904y / January / 2},
        {"59", 1900y / February / 28, 1904y / February / 29},
        {"60", std::nullopt, 1904y / March / 1},  // 29 February 1900, which never was
        {"61", 1900y / March / 1, 1904y / March / 2},
        {"43831", 2020y / January / 1, 2024y / January / 2},
        {"45387", 2024y / April / 5, 2028y / April / 6},
        {"45387.75", 2024y / April / 5, 2028y / April / 6},
        {"43925", 2020y / April / 4, 2024y / April / 5},  // 45387 of 1900 is this day
        {"2958465", 9999y / December / 31, std::nullopt},
        {"2957003", 9995y / December / 30, 9999y / December / 31},
        {"2958466", std::nullopt, std::nullopt},
        {"-1", std::nullopt, std::nullopt},
        {"45387.x", std::nullopt, std::nullopt},
        {"05/04/2024", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_excel_serial(c.text, DateSystem::from_1900), c.from_1900);
        EXPECT_EQ(parse_excel_serial(c.text, DateSystem::from_1904), c.from_1904);
    }
}

}  // namespace
}  // namespace books
