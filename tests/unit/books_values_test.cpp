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
    std::optional<std::int64_t> paise;
};

TEST(AmountPaise, ReadsRegisterAmountsExactly) {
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
        {"45387", 2024y / April / 5},
        {"45387.75", 2024y / April / 5},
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
        {"2024-04-05", std::nullopt},
        {"0", std::nullopt},
        {"45387.x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_document_date(c.text), c.date);
    }
}

TEST(DocumentDate, CountsExcelSerialsWithItsLeapDayOf1900) {
    const DateCase cases[] = {
        {"1", 1900y / January / 1},
        {"59", 1900y / February / 28},
        {"60", std::nullopt},  // 29 February 1900, which never was
        {"61", 1900y / March / 1},
        {"43831", 2020y / January / 1},
        {"2958465", 9999y / December / 31},
        {"2958466", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(from_excel_serial(std::stoll(c.text)), c.date);
        EXPECT_EQ(parse_document_date(c.text), c.date);
    }
    EXPECT_EQ(from_excel_serial(0), std::nullopt);
    EXPECT_EQ(from_excel_serial(-1), std::nullopt);
}

}  // namespace
}  // namespace books
