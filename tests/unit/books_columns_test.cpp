/*
 * Checks how register headers are matched to the columns the reader needs. normalise_header
 * reduces a header to a bare form, find_column looks for a list of accepted names in a header row,
 * and parse_column_map turns an option string into column names chosen by the user. The tests work
 * on values in memory and write no files.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "books/column_names.h"
#include "books/register_reader.h"

namespace books {
namespace {

TEST(ColumnNames, NormalisesHeadersAsWrittenByAccountingSoftware) {
    const std::array<std::array<const char*, 2>, 8> cases = {{
        {"Voucher No.", "voucherno"},
        {"  INVOICE   NUMBER ", "invoicenumber"},
        {"GSTIN/UIN", "gstinuin"},
        {"Party_GSTIN", "partygstin"},
        {"Doc\u00A0Date", "docdate"},
        {"Amount (\u20B9)", "amount\u20B9"},
        {"Total-Invoice-Value", "totalinvoicevalue"},
        {"", ""},
    }};
    for (const auto& [header, normal] : cases) {
        SCOPED_TRACE(header);
        EXPECT_EQ(normalise_header(header), normal);
    }
}

TEST(ColumnNames, FindsTheEarlierNameBeforeTheLeftmostColumn) {
    const std::vector<std::string> headers = {"Sl", "GSTIN", "Party GSTIN", "Voucher No."};
    const std::array<std::string_view, 2> gstin = {"Party GSTIN", "GSTIN"};
    const std::array<std::string_view, 2> doc = {"Invoice No", "voucher no"};
    const std::array<std::string_view, 1> absent = {"Bill No"};
    // Names are tried in order of preference, so "Party GSTIN" at index 2 wins although "GSTIN"
    // stands at index 1.
    EXPECT_EQ(find_column(headers, gstin), 2u);
    EXPECT_EQ(find_column(headers, doc), 3u);
    EXPECT_EQ(find_column(headers, absent), std::nullopt);
}

TEST(ColumnNames, ReadsAColumnMapOption) {
    // Spaces around keys and values are dropped and keys lose their case, while values keep
    // theirs.
    const auto map =
        parse_column_map(" doc = Bill Ref , DATE=Posting Date,total=Net", kRegisterColumnKeys);
    EXPECT_EQ(map, (ColumnMap{{"doc", "Bill Ref"}, {"date", "Posting Date"}, {"total", "Net"}}));
    EXPECT_TRUE(parse_column_map("", kRegisterColumnKeys).empty());

    // In order: no equals sign, no value, no key, an unknown key, a key given twice, and an empty
    // entry between commas.
    const char* refused[] = {"doc", "doc=", "=Bill", "number=Bill", "doc=A,doc=B", "doc=A,,x"};
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parse_column_map(text, kRegisterColumnKeys), std::invalid_argument);
    }
}

}  // namespace
}  // namespace books
