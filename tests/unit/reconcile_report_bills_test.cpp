// The e-way bill side of a reconciliation, read from the report's own headers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "reconcile/report_bills.h"
#include "store_scratch.h"

namespace {

using namespace std::chrono;

// Ten columns in a fixed order. A row given under this header puts its cells in the same order, so
// the fourth cell is the document number and the seventh the assessable value.
const std::vector<std::string> kPortalHeader = {"EWB No",
                                                "EWB Date",
                                                "Supply Type",
                                                "Doc No",
                                                "Doc Date",
                                                "Other Party GSTIN",
                                                "Assessable Value",
                                                "Tax Amount",
                                                "Total Invoice Value",
                                                "Status"};

// Runs one table part through a fresh ReportBills and returns what it gathered. A ReportBillsError
// is not caught here, so a test that expects a refusal must catch it itself or go through
// error_of(). With the default use the document's own columns are required; ReportUse::review
// relaxes that.
std::vector<reconcile::EwayBill> read(
    const std::string& family, const Cells& header, const Cells& rows, const std::string& map = "",
    reconcile::ReportUse use = reconcile::ReportUse::reconciliation) {
    // The map is text in the KEY=COLUMN form, parsed against the keys a report knows. The empty
    // default leaves the columns to be found by their known header names.
    reconcile::ReportBills bills(family, books::parse_column_map(map, reconcile::kBillColumnKeys),
                                 use);
    // The header is passed as a table of one row, so it needs that row: front() on an empty table
    // is undefined.
    const harvest::TableRows header_rows = to_rows(header);
    // The first argument names the place the rows came from. It comes back in the error text,
    // which the missing column case looks for.
    bills.add("outward report of 01/04/2024 to 05/04/2024", header_rows.front(), to_rows(rows));
    return bills.take();
}

// Gives the message of a refused report. A report that reads gives "no error", which holds none of
// the texts the tests search for, so the expectation fails and prints it. An exception of another
// type passes through and fails the test.
std::string error_of(const std::string& family, const Cells& header, const Cells& rows,
                     const std::string& map = "") {
    try {
        read(family, header, rows, map);
    } catch (const reconcile::ReportBillsError& error) {
        return error.what();
    }
    return "no error";
}

TEST(ReportBills, ReadsThePortalsCellsIntoBills) {
    // Three rows make two bills: the middle one has amounts but no e-way bill number, so it is
    // left out and not refused for its empty document cells.
    const auto bills =
        read("outward", {kPortalHeader},
             {{"341100000001", "02/04/2024 10:15:00 PM", "Outward", "INV/24-25/0007", "01/04/2024",
               "27AAACB1234C1Z5", "1,23,456.50", "22,222.17", "\u20b9 1,45,678.67", "Active"},
              {"", "", "", "", "", "", "1,23,456.50", "", "1,45,678.67", ""},  // a total row
              {"341100000002", "03/04/2024", "Outward", "DC-12", "03/04/2024", "URP", "100", "5",
               "105", "Cancelled"}});
    ASSERT_EQ(bills.size(), 2u);
    EXPECT_EQ(bills[0].ewb_no, "341100000001");
    EXPECT_EQ(bills[0].document.number, "INV/24-25/0007");
    // The day comes first: 01/04/2024 is 1 April, not 4 January.
    EXPECT_EQ(bills[0].document.date, year{2024} / April / 1);
    EXPECT_EQ(bills[0].document.gstin, "27AAACB1234C1Z5");
    // Amounts are whole paise and the grouping commas are dropped: 1,23,456.50 rupees is 123456.50
    // x 100 = 12345650.
    EXPECT_EQ(bills[0].document.taxable_paise, 12345650);
    // This cell also has a rupee sign and a blank before its digits; 1,45,678.67 still gives
    // 14567867.
    EXPECT_EQ(bills[0].document.total_paise, 14567867);
    // The twelve-hour clock is turned into local time: 10:15:00 PM is 22:15 on the same day.
    EXPECT_EQ(bills[0].generated, local_days{year{2024} / April / 2} + 22h + 15min);
    EXPECT_EQ(bills[0].status, "Active");
    // Source rows count from 1 and include the rows left out. The second bill follows the total
    // row, so it is row 3, where someone opening the report would find it.
    EXPECT_EQ(bills[1].document.source_row, 3u);
    EXPECT_EQ(reconcile::bill_status(bills[1].status),
              reconcile::BillStatus::cancelled_or_rejected);
}

// A report with both parties' GSTINs: the counterparty is the recipient of an outward bill,
// the supplier of an inward one.
TEST(ReportBills, TheFamilyChoosesTheCounterpartysGstin) {
    // The header has no "Other Party GSTIN", so the choice must fall on one of the two GSTIN
    // columns.
    const Cells header = {{"EWB No", "Doc No", "Doc Date", "From GSTIN", "To GSTIN",
                           "Assessable Value", "Total Invoice Value"}};
    const Cells rows = {{"1", "A1", "01/04/2024", "FROM-GSTIN", "TO-GSTIN", "1", "1"}};
    struct Case {
        std::string family;
        std::string gstin;
    };
    // "others" goes with "inward" here: in both the counterparty is the supplier, taken from "From
    // GSTIN".
    for (const Case& c : {Case{"outward", "TO-GSTIN"}, Case{"inward", "FROM-GSTIN"},
                          Case{"others", "FROM-GSTIN"}}) {
        // at(0) throws when no bill was read, where [0] would read past the end.
        EXPECT_EQ(read(c.family, header, rows).at(0).document.gstin, c.gstin) << c.family;
    }
}

TEST(ReportBills, AMapNamesColumnsTheTableDoesNotKnow) {
    // "EWB No" is not in the map and is still found by its known name, so a map adds to the known
    // headers and need not list every column.
    const Cells header = {{"Bill Ref", "Ref Date", "Party", "Net", "Gross", "EWB No"}};
    // The date is written with a month name here. An unreadable date is refused in this use, so
    // getting a bill at all shows that the form is accepted.
    const auto bills = read("outward", header, {{"X-1", "05-Apr-2024", "G1", "10", "11.80", "9"}},
                            "doc=Bill Ref,date=Ref Date,gstin=Party,taxable=Net,total=Gross");
    ASSERT_EQ(bills.size(), 1u);
    EXPECT_EQ(bills[0].document.number, "X-1");
    EXPECT_EQ(bills[0].document.total_paise, 1180);
}

TEST(ReportBills, ErrorsNameThePlaceAndWhatWasExpected) {
    struct Case {
        const char* name;
        Cells header;
        Cells rows;
        std::string map;
        // Parts that must each occur somewhere in the message. They are looked for one by one, so
        // their order and the words between them are free to change.
        std::vector<std::string> says;
    };
    const Cells portal = {kPortalHeader};
    // The first two cases have no rows, so a missing column is refused from the header alone. In
    // the second the portal's "Status" column is present, yet the mapped name is missing: a
    // mapping replaces the known header and does not fall back to it. 31/02/2024 has the right
    // form but is no day of the calendar. The row cases leave the bill date and status empty,
    // which is not what they are refused for.
    const std::vector<Case> cases = {
        {"missing column",
         {{"EWB No", "Doc No", "Doc Date", "Other Party GSTIN", "Total Invoice Value"}},
         {},
         "",
         {"outward report of 01/04/2024 to 05/04/2024", "no taxable value column",
          "\"Assessable Value\"", "the headers are \"EWB No\", \"Doc No\""}},
        {"mapped column absent",
         portal,
         {},
         "status=Bill State",
         {"no status column", "\"Bill State\" (as mapped)"}},
        {"not an amount",
         portal,
         {{"1", "", "", "A1", "01/04/2024", "G", "12,34x", "0", "1", ""}},
         "",
         {"row 1", "column \"Assessable Value\"", "\"12,34x\" is not an amount",
          "expected the taxable value"}},
        {"not a date",
         portal,
         {{"1", "", "", "A1", "31/02/2024", "G", "1", "0", "1", ""}},
         "",
         {"column \"Doc Date\"", "\"31/02/2024\" is not a date"}},
        {"no number",
         portal,
         {{"1", "", "", "", "01/04/2024", "G", "1", "0", "1", ""}},
         "",
         {"column \"Doc No\"", "an empty cell; expected the document number"}},
    };
    for (const Case& c : cases) {
        const std::string error = error_of("outward", c.header, c.rows, c.map);
        for (const std::string& part : c.says) {
            EXPECT_NE(error.find(part), std::string::npos) << c.name << ": " << error;
        }
    }
}

// An advisory can add a column mid-range: each chunk's columns come from its own header.
TEST(ReportBills, EachPartIsReadByItsOwnHeader) {
    // Built directly, because read() feeds one part and takes the bills at once, while this test
    // needs two parts in the same object.
    reconcile::ReportBills bills("outward", {});
    const harvest::TableRows first = to_rows({{"EWB No", "Doc No", "Doc Date", "Other Party GSTIN",
                                               "Assessable Value", "Total Invoice Value"}});
    const harvest::TableRows second =
        to_rows({{"EWB No", "New Column", "Doc No", "Doc Date", "Other Party GSTIN",
                  "Assessable Value", "Total Invoice Value"}});
    bills.add("first", first.front(), to_rows({{"1", "A1", "01/04/2024", "G", "1", "2"}}));
    // "New Column" moves "Doc No" from the second place to the third. With the first part's places
    // this row would give "new" as its document number.
    bills.add("second", second.front(), to_rows({{"2", "new", "B2", "06/04/2024", "G", "3", "4"}}));
    const auto read_bills = bills.take();
    ASSERT_EQ(read_bills.size(), 2u);
    EXPECT_EQ(read_bills[1].document.number, "B2");
    EXPECT_EQ(read_bills[1].document.total_paise, 400);
    // Row numbers run on from one part to the next: one row in the first part makes this one row
    // 2, though it is the first of its own part.
    EXPECT_EQ(read_bills[1].document.source_row, 2u);
}

// The bills by others to review need only their number and when they were generated; the
// rest is kept as far as it reads.
TEST(ReportBills, ForAReviewOnlyTheNumberAndTheTimeAreNeeded) {
    const auto review = reconcile::ReportUse::review;
    // This header has no document number or document date column, and the default use would refuse
    // it. The second row has no bill number and is dropped like the total row of a full report.
    const auto bills = read("others", {{"EWB No", "EWB Date", "Party, Name", "Value"}},
                            {{"361100000001", "29/04/2024 10:15:00 AM", "X", "1,120.50"},
                             {"", "", "Total", "1,120.50"}},
                            "", review);
    ASSERT_EQ(bills.size(), 1u);
    EXPECT_EQ(bills[0].ewb_no, "361100000001");
    EXPECT_EQ(bills[0].generated, local_days{year{2024} / April / 29} + 10h + 15min);
    EXPECT_EQ(bills[0].document.number, "");
    // A date that was not read stays an invalid one, so code using a review's bills must test ok()
    // before it reckons with the date.
    EXPECT_FALSE(bills[0].document.date.ok());

    // The document columns are read when they are there. "odd" in the assessable value gives 0
    // here, where the default use throws "is not an amount".
    const auto with_all = read("others", {kPortalHeader},
                               {{"361100000002", "29/04/2024 10:15:00 AM", "Inward", "S-1",
                                 "28/04/2024", "29AAA", "odd", "0", "1,180.00", "Active"}},
                               "", review);
    ASSERT_EQ(with_all.size(), 1u);
    EXPECT_EQ(with_all[0].document.number, "S-1");
    EXPECT_EQ(with_all[0].document.total_paise, 118000);
    EXPECT_EQ(with_all[0].document.taxable_paise, 0);  // an odd cell says nothing

    // The default use still needs the document date, so leaving it out is allowed by the review
    // use and not by the family "others".
    EXPECT_NE(error_of("others", {{"EWB No", "Doc No"}}, {}).find("no document date column"),
              std::string::npos);
    try {
        // No rows are given: the missing bill date column is refused from the header, before there
        // is a bill to lack its time.
        read("others", {{"EWB No", "Doc No"}}, {}, "", review);
        ADD_FAILURE() << "a report without the time each bill was generated";
    } catch (const reconcile::ReportBillsError& error) {
        EXPECT_NE(std::string(error.what()).find("no e-way bill date column"), std::string::npos)
            << error.what();
    }
    try {
        // The bill's time is not forgiven as the amount above is: a cell that does not read as a
        // time throws even in a review.
        read("others", {{"EWB No", "EWB Date"}}, {{"1", "yesterday"}}, "", review);
        ADD_FAILURE() << "a time that does not read";
    } catch (const reconcile::ReportBillsError& error) {
        EXPECT_NE(std::string(error.what()).find("\"yesterday\" is not a date and time"),
                  std::string::npos)
            << error.what();
    }
}

}  // namespace
