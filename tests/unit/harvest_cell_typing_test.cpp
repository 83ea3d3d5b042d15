/*
 * Checks how cell texts turn into typed spreadsheet values, first one text at a time and then by
 * column. The parser tests compare the value, shape and shown width that parse_amount_text and
 * parse_date_time_text give for a text. The ColumnTyping tests add cells first and ask for kind,
 * typed cell or width afterwards, because one cell can change the answer for its whole column:
 * "100" is text beside "250" but an amount beside "250.50". Each ColumnTyping lives within one
 * test or one table row, so no state passes between cases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "harvest/output/amount_text.h"
#include "harvest/output/column_typing.h"
#include "harvest/output/date_time_text.h"

namespace harvest {
namespace {

// One text and the result expected for it. value and marked are read only when parses is true, so
// rejected rows carry 0 and false as fillers. A grouping comma, a decimal point or a currency mark
// makes a text marked; a sign alone does not, so "-7" is unmarked while "-1,500.00" is marked.
struct AmountCase {
    const char* text;
    bool parses;
    double value;
    bool marked;
};

TEST(AmountText, ReadsIndianAndWesternGroupingSignsAndCurrencyMarks) {
    // Groups must follow one pattern throughout: "12,34,567" and "12,345,678" pass, while
    // "1,234,56,789" mixes the two and fails. The digit limit counts both sides of the point,
    // trailing zeros included: "1,00,00,00,00,00,000.00" has 14 + 2 = 16 digits and is refused
    // although its value is a round number.
    const AmountCase cases[] = {
        {"4,80,393.98", true, 480393.98, true},
        {"22,220.45", true, 22220.45, true},
        {"1,23,45,678.90", true, 12345678.90, true},
        {"12,34,567", true, 1234567, true},
        {"1,234,567.00", true, 1234567, true},
        {"12,345,678", true, 12345678, true},
        {"1,234", true, 1234, true},
        {"\u20B9 22,220.45", true, 22220.45, true},
        {"\u20B922,220.45", true, 22220.45, true},
        {"\u20B9\u00A0100", true, 100, true},
        {"Rs.1,00,000", true, 100000, true},
        {"Rs. 500", true, 500, true},
        {"Rs 12", true, 12, true},
        {"Rs5.00", true, 5, true},
        {"INR 1,234.5", true, 1234.5, true},
        {"-1,500.00", true, -1500, true},
        {"+250.75", true, 250.75, true},
        {"-\u20B9 99.5", true, -99.5, true},
        {"-Rs. 10", true, -10, true},
        {"0.5", true, 0.5, true},
        {"0.05", true, 0.05, true},
        {"100", true, 100, false},  // digits alone: an amount only beside marked cells
        {"0", true, 0, false},
        {"-7", true, -7, false},
        {"9,99,99,99,99,999.99", true, 999999999999.99, true},
        {"9999999999999.99", true, 9999999999999.99, true},   // 15 significant digits
        {"999999999999999", true, 999999999999999, false},    // 15 as well
        {"99999999999999.99", false, 0, false},               // 16: a double and Excel lose paise
        {"1,00,00,00,00,00,000.00", false, 0, false},         // 16
        {"1000000000000000", false, 0, false},                // 16
        {"123456789012345678901234567890", false, 0, false},  // far beyond an int64 of paise
        {"1.234", false, 0, false},  // the two-decimal format would show another value
        {"100.", false, 0, false},
        {".50", false, 0, false},
        {"00123", false, 0, false},  // leading zeros: an identifier
        {"0123.45", false, 0, false},
        {"01,234", false, 0, false},
        {"0,123", false, 0, false},
        {"1,23", false, 0, false},
        {"1234,567", false, 0, false},
        {"123,45,678", false, 0, false},
        {"1,234,56,789", false, 0, false},
        {"1,23,456,789", false, 0, false},
        {"1,234.", false, 0, false},
        {",123", false, 0, false},
        {"1,,234", false, 0, false},
        {"1.2.3", false, 0, false},
        {"1 234", false, 0, false},
        {" 100", false, 0, false},
        {"100 ", false, 0, false},
        {"\u20B9 -5", false, 0, false},  // the sign comes before the mark
        {"--5", false, 0, false},
        {"+-5", false, 0, false},
        {"rs. 5", false, 0, false},
        {"RS 5", false, 0, false},
        {"1e5", false, 0, false},
        {"5%", false, 0, false},
        {"\u0661\u0662", false, 0, false},  // digits of another script
        {"", false, 0, false},
        {"-", false, 0, false},
        {"\u20B9", false, 0, false},
        {"Rs.", false, 0, false},
        {"URP", false, 0, false},
        {"27AAACX1234Q1Z5", false, 0, false},
    };
    for (const auto& c : cases) {
        // Puts the text into any failure message, since all rows share the same assertions.
        SCOPED_TRACE(c.text);
        const auto amount = parse_amount_text(c.text);
        // ASSERT returns from the whole test, so a wrong verdict here leaves the later rows
        // untried. A mismatch in the EXPECT lines below lets the loop go on.
        ASSERT_EQ(amount.has_value(), c.parses);
        if (amount) {
            EXPECT_EQ(amount->value, c.value);  // exact: the double nearest the written value
            EXPECT_EQ(amount->marked, c.marked);
        }
    }
}

TEST(AmountText, MinusZeroIsZero) {
    const auto amount = parse_amount_text("-0.00");
    ASSERT_TRUE(amount);
    // The sign bit is tested directly because -0.0 == 0.0 holds, so comparing with zero would pass
    // for a minus zero too.
    EXPECT_FALSE(std::signbit(amount->value));
}

TEST(AmountText, ShownWidthIsTheIndianGroupedFormWithTwoDecimals) {
    // The width counts what the cell displays, not what was written: "1234567" has 7 characters
    // but shows as 12. Below, a minus sign counts and a rupee sign does not. The result is
    // dereferenced without a check, so only texts that parse belong in this test.
    EXPECT_EQ(parse_amount_text("1234567")->shown_width, std::string("12,34,567.00").size());
    EXPECT_EQ(parse_amount_text("-1,500")->shown_width, std::string("-1,500.00").size());
    EXPECT_EQ(parse_amount_text("\u20B9 5")->shown_width, std::string("5.00").size());
}

// serial is a day number with the time of day as its fraction. Rejected rows hold a null format,
// which is never compared because the loop reads it only after a successful parse.
struct DateTimeCase {
    const char* text;
    bool parses;
    double serial;
    const char* format;
};

constexpr double kApril1st2024 = 45383;  // Excel's day number
// One second as a fraction of a day. 10:15:00 AM is 10 * 3600 + 15 * 60 = 36900 seconds, so it
// adds 36900 / 86400, about 0.427, to the day number.
constexpr double kSecond = 1.0 / 86400;

TEST(DateTimeText, ReadsDatesAndTheThreeTimeShapes) {
    // With AM or PM the hour runs from 1 to 12: 12:00:00 AM adds nothing to the day, 12:30 PM adds
    // 45000 seconds, and "13:00 PM" and "0:30 AM" are refused. 29/02/2024 lies 32 days before 1
    // April, one day to 1 March and 31 more through March.
    const DateTimeCase cases[] = {
        {"01/04/2024", true, kApril1st2024, "dd/mm/yyyy"},
        {"1/4/2024", true, kApril1st2024, "dd/mm/yyyy"},
        {"29/02/2024", true, kApril1st2024 - 32, "dd/mm/yyyy"},
        {"01/04/2024 10:15:00 AM", true, kApril1st2024 + 36900 * kSecond,
         "dd/mm/yyyy hh:mm:ss AM/PM"},
        {"01/04/2024 12:00:00 AM", true, kApril1st2024, "dd/mm/yyyy hh:mm:ss AM/PM"},
        {"01/04/2024 12:30 PM", true, kApril1st2024 + 45000 * kSecond, "dd/mm/yyyy hh:mm AM/PM"},
        {"01/04/2024 11:59:59 PM", true, kApril1st2024 + 86399 * kSecond,
         "dd/mm/yyyy hh:mm:ss AM/PM"},
        {"1/4/2024 9:05 PM", true, kApril1st2024 + 75900 * kSecond, "dd/mm/yyyy h:mm AM/PM"},
        {"01/04/2024 23:59:59", true, kApril1st2024 + 86399 * kSecond, "dd/mm/yyyy hh:mm:ss"},
        {"01/04/2024 00:00", true, kApril1st2024, "dd/mm/yyyy hh:mm"},
        {"01/04/2024 7:30:15", true, kApril1st2024 + 27015 * kSecond, "dd/mm/yyyy h:mm:ss"},
        // Excel's day numbers around its fictitious 29/02/1900, and its last day.
        {"01/01/1900", true, 1, "dd/mm/yyyy"},
        {"28/02/1900", true, 59, "dd/mm/yyyy"},
        {"01/03/1900", true, 61, "dd/mm/yyyy"},
        {"31/12/9999", true, 2958465, "dd/mm/yyyy"},
        {"31/02/2024", false, 0, nullptr},
        {"29/02/2023", false, 0, nullptr},
        {"31/12/1899", false, 0, nullptr},  // before Excel's first day
        {"01/04/2024 13:00 PM", false, 0, nullptr},
        {"01/04/2024 0:30 AM", false, 0, nullptr},
        {"01/04/2024 24:00", false, 0, nullptr},
        {"01/04/2024 10:60", false, 0, nullptr},
        {"01/04/2024 10:15:60", false, 0, nullptr},
        {"01/04/2024 10:15:00 am", false, 0, nullptr},
        {"01/04/2024 10:15:00AM", false, 0, nullptr},
        {"01/04/2024  10:15", false, 0, nullptr},
        {"01/04/2024 10:5", false, 0, nullptr},
        {"01/04/2024 100:15", false, 0, nullptr},
        {"01/04/2024 10:15:5", false, 0, nullptr},
        {"01/04/2024 10", false, 0, nullptr},
        {"01/04/2024 ", false, 0, nullptr},
        {"01/04/2024T10:15", false, 0, nullptr},
        {"2024-04-01", false, 0, nullptr},
        {"01/04/24", false, 0, nullptr},
        {"01-04-2024 10:00", false, 0, nullptr},
        {"", false, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto date = parse_date_time_text(c.text);
        ASSERT_EQ(date.has_value(), c.parses);
        if (date) {
            // Time fractions such as 36900 / 86400 are not exact in binary, so the comparison has
            // a tolerance. 1e-9 of a day is under a tenth of a millisecond, far less than the one
            // second that separates neighbouring times.
            EXPECT_NEAR(date->serial, c.serial, 1e-9);
            EXPECT_EQ(date_time_format(date->shape), c.format);
            // The day and month are shown zero-padded.
            const std::string text = c.text;
            // Only day and month gain a zero; a one-digit hour stays as written. "1/4/2024 9:05
            // PM" has 16 characters and shows as "01/04/2024 9:05 PM" with 18. A new row with
            // another one-digit day or month would need this condition widened.
            EXPECT_EQ(date->shown_width, text.size() + (text.starts_with("1/4/") ? 2 : 0));
        }
    }
}

// The cells of one column, top to bottom without the header, and the kind they must give together.
struct ColumnCase {
    const char* name;
    std::vector<std::string> cells;
    ColumnKind kind;
};

TEST(ColumnTyping, TypesAColumnOnlyWhenEveryNonEmptyCellParses) {
    const ColumnCase cases[] = {
        {"Indian grouping", {"4,80,393.98", "22,220.45"}, ColumnKind::amount},
        {"Indian and Western grouping", {"1,234,567.00", "12,34,567.00"}, ColumnKind::amount},
        {"currency marks", {"\u20B9 22,220.45", "Rs. 100", "Rs 5", "INR 7"}, ColumnKind::amount},
        {"negatives", {"-1,500.00", "200"}, ColumnKind::amount},
        {"digits beside one decimal", {"100", "250.50", "7"}, ColumnKind::amount},
        {"empty cells among amounts", {"", "1.00", ""}, ColumnKind::amount},
        {"digits alone", {"100", "250"}, ColumnKind::text},
        {"one stray text cell", {"1,234.00", "N/A", "5.00"}, ColumnKind::text},
        {"one amount too precise", {"99999999999999.99", "1.00"}, ColumnKind::text},
        {"12-digit e-way bill numbers", {"341100000001", "351200000002"}, ColumnKind::text},
        {"15-digit identifiers", {"123456789012345", "999999999999999"}, ColumnKind::text},
        {"leading zeros beside a decimal", {"0123", "1.50"}, ColumnKind::text},
        {"GSTINs and URP", {"27AAACX1234Q1Z5", "URP"}, ColumnKind::text},
        {"dates", {"01/04/2024", "2/4/2024", ""}, ColumnKind::date_time},
        {"dates and date-times", {"01/04/2024", "01/04/2024 10:15:00 AM"}, ColumnKind::date_time},
        {"24-hour date-times", {"02/04/2024 23:59", "03/04/2024 7:30:15"}, ColumnKind::date_time},
        {"31/02/2024 among dates", {"29/02/2024", "31/02/2024"}, ColumnKind::text},
        {"dates and amounts", {"01/04/2024", "1.00"}, ColumnKind::text},
        {"empty cells only", {"", ""}, ColumnKind::empty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh object for each case, since cells add up and an earlier case would otherwise
        // decide the kind of a later one.
        ColumnTyping typing;
        // The header is text, yet it must not count as a cell: the amount and date columns below
        // keep their kind, and a column of empty cells is still ColumnKind::empty.
        typing.add_header_cell(0, "Value");
        for (const auto& cell : c.cells) {
            typing.add_cell(0, cell);
        }
        EXPECT_EQ(typing.kind(0), c.kind);
    }
}

TEST(ColumnTyping, ColumnsAreTypedApartAndRowsMayBeShort) {
    // Cells are added by column index and no call ends a row, so a short row simply skips its
    // missing columns. Column 3 has a cell but no header and still counts.
    ColumnTyping typing;
    typing.add_header_cell(0, "EWB No");
    typing.add_header_cell(1, "Value");
    typing.add_header_cell(2, "Note");
    typing.add_cell(0, "341100000001");
    typing.add_cell(1, "1,234.00");
    typing.add_cell(0, "341100000002");  // a row of one cell
    typing.add_cell(0, "341100000003");
    typing.add_cell(1, "5");
    typing.add_cell(2, "01/04/2024");
    typing.add_cell(3, "beyond the header");
    EXPECT_EQ(typing.columns(), 4u);
    EXPECT_EQ(typing.kind(0), ColumnKind::text);
    EXPECT_EQ(typing.kind(1), ColumnKind::amount);
    EXPECT_EQ(typing.kind(2), ColumnKind::date_time);
    EXPECT_EQ(typing.kind(3), ColumnKind::text);
    // Asking for a column that was never added is allowed and gives empty.
    EXPECT_EQ(typing.kind(4), ColumnKind::empty);
}

TEST(ColumnTyping, TypesEachCellAsItsColumn) {
    ColumnTyping typing;
    // This decimal makes column 0 an amount column. The "100" in column 1 has no marked cell
    // beside it, so the same text is typed differently in the two columns. No header is needed for
    // typing.
    typing.add_cell(0, "1,234.50");
    typing.add_cell(0, "100");
    typing.add_cell(1, "100");
    typing.add_cell(2, "01/04/2024 10:15:00 AM");

    auto amount = typing.type_cell(0, "100");
    EXPECT_EQ(amount.kind, TypedCell::Kind::amount);
    EXPECT_EQ(amount.number, 100);
    EXPECT_EQ(typing.type_cell(1, "100").kind, TypedCell::Kind::text);
    auto date = typing.type_cell(2, "01/04/2024 10:15:00 AM");
    EXPECT_EQ(date.kind, TypedCell::Kind::date_time);
    EXPECT_NEAR(date.number, kApril1st2024 + 36900 * kSecond, 1e-9);
    EXPECT_EQ(date_time_format(date.shape), "dd/mm/yyyy hh:mm:ss AM/PM");
    // An empty cell stays empty in an amount column instead of becoming a zero.
    EXPECT_EQ(typing.type_cell(0, "").kind, TypedCell::Kind::empty);
    // A cell the column's type does not read, e.g. one not seen while typing, stays text.
    EXPECT_EQ(typing.type_cell(0, "N/A").kind, TypedCell::Kind::text);
}

TEST(ColumnTyping, WidthFollowsTheWidestCellAsShownWithinBounds) {
    ColumnTyping typing;
    typing.add_header_cell(0, "Remarks");
    typing.add_cell(0, "Said \"urgent\", deliver by 5 PM");  // 30 characters
    typing.add_header_cell(1, "Value");
    // Ten characters as written but twelve as shown, so the width of 13 expected below proves that
    // the shown form is measured.
    typing.add_cell(1, "1234567.00");  // shown as 12,34,567.00
    typing.add_header_cell(2, "EWB Date");
    typing.add_cell(2, "01/04/2024 10:15:00 AM");
    typing.add_header_cell(3, "Name");
    typing.add_cell(3, std::string(200, 'x'));
    typing.add_header_cell(4, "No");
    typing.add_cell(4, "7");
    // A header without cells still sets a width. Most of these characters take three bytes in
    // UTF-8, so a count of bytes would give 57 instead of 21.
    typing.add_header_cell(5,
                           "\u0930\u093E\u092E \u091F\u094D\u0930\u0947\u0921\u0930\u094D\u0938"
                           "\u0020\u090F\u0902\u0921\u0020\u0938\u0928\u094D\u0938");
    // The widest cell plus one: 30 + 1 here, 12 + 1 for the amount and 22 + 1 for the date-time. A
    // header gets three more than its length, so "Remarks" asks for only 10 and the cell wins.
    EXPECT_EQ(typing.width(0), 31);
    EXPECT_EQ(typing.width(1), 13);
    EXPECT_EQ(typing.width(2), 23);
    // 200 characters are cut to the upper bound, and in the next line a two-letter header over a
    // one-digit cell is raised to the lower one.
    EXPECT_EQ(typing.width(3), ColumnTyping::kMaxColumnWidth);
    EXPECT_EQ(typing.width(4), ColumnTyping::kMinColumnWidth);
    // Characters, not bytes: 21 of them, and room for the filter button.
    EXPECT_EQ(typing.width(5), 24);
}

}  // namespace
}  // namespace harvest
