/*
 * Checks how two answers to the same query are compared and how the differences are written as
 * CSV. Each ChangeCase holds an earlier and a later table; changes_between turns them into rows
 * and passes them to chunk_changes, whose list must match in content and order. The helpers added,
 * gone and changed build the expected entries. Separate tests cover which headers name a bill
 * number, and the path from a ChunkChange through change_csv_cells and CsvWriter to the final
 * bytes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "harvest/changes_csv.h"
#include "harvest/chunk_changes.h"
#include "harvest/output/csv_writer.h"
#include "harvest_table_text.h"

namespace harvest {

// GoogleTest finds this by argument-dependent lookup in the namespace of the type, so it has to
// stay outside the unnamed namespace below. A failed comparison of two lists then shows readable
// entries.
void PrintTo(const ChunkChange& change, std::ostream* os) {
    *os << "{" << change.ewb_no << ", " << change_kind_name(change.kind) << ", \"" << change.column
        << "\", \"" << change.before << "\" -> \"" << change.after << "\"}";
}

namespace {

using namespace std::chrono_literals;

// One fetched table. Both members empty stand for an answer with nothing in it, which differs from
// a header without rows; the cases cover both.
struct Answer {
    Cells header;
    Table rows;
};

// An empty answer has no header row at all.
TableRows header_rows(const Cells& header) {
    return rows_of(header.empty() ? Table{} : Table{header});
}
// Gives an empty view when there is no header row, because front() on an empty container is
// undefined.
RowView header_of(const TableRows& rows) {
    return rows.empty() ? RowView{} : rows.front();
}

std::vector<ChunkChange> changes_between(const Answer& before, const Answer& after) {
    // The converted tables are named locals so that they live until chunk_changes returns;
    // header_of takes its table by reference and hands back a view.
    const TableRows before_header = header_rows(before.header);
    const TableRows after_header = header_rows(after.header);
    const TableRows before_rows = rows_of(before.rows);
    const TableRows after_rows = rows_of(after.rows);
    return chunk_changes({header_of(before_header), before_rows},
                         {header_of(after_header), after_rows});
}

// A new row has no column and no earlier value; its text, if any, goes into after. The row stays
// empty for bills found by number and is filled only where no key column exists, with the cells
// joined by " | ".
ChunkChange added(std::string ewb, std::string row = "") {
    return {std::move(ewb), ChangeKind::added, "", "", std::move(row)};
}
// The mirror of added: the row text goes into before, and after stays empty.
ChunkChange gone(std::string ewb, std::string row = "") {
    return {std::move(ewb), ChangeKind::gone, "", std::move(row), ""};
}
// One entry stands for one column, so a bill with two changed columns needs two of these, in the
// order of the new header.
ChunkChange changed(std::string ewb, std::string column, std::string before, std::string after) {
    return {std::move(ewb), ChangeKind::changed, std::move(column), std::move(before),
            std::move(after)};
}

const Cells kHeader{"EWB No.", "EWB Date", "Status", "Valid Upto"};
// The three bills share the status and differ in number and dates, so a case can alter a single
// cell and expect a single change.
const Cells kA{"111111111111", "01/04/2025", "Active", "03/04/2025"};
const Cells kB{"222222222222", "02/04/2025", "Active", "04/04/2025"};
const Cells kC{"333333333333", "03/04/2025", "Active", "05/04/2025"};

// name is printed on failure and also becomes part of the test's name, so it must stay unique even
// after punctuation is replaced by underscores.
struct ChangeCase {
    const char* name;
    Answer before;
    Answer after;
    std::vector<ChunkChange> expected;
};

// Rows pair by a key column, chosen by its header name or else by cells that are all 12 digits or
// empty. The choice looks at both answers: with "R1" before and "222222222222" after, Ref is no
// key and Bill is. Without a key, whole rows are compared, so one altered cell gives an added and
// a gone entry. Equal keys pair by occurrence: two rows of kA against one leave the second as
// gone.
const ChangeCase kChangeCases[] = {
    {"the same answer", {kHeader, {kA, kB}}, {kHeader, {kA, kB}}, {}},
    {"a new bill", {kHeader, {kA}}, {kHeader, {kA, kB}}, {added("222222222222")}},
    {"a gone bill", {kHeader, {kA, kB}}, {kHeader, {kB}}, {gone("111111111111")}},
    {"one column changed",
     {kHeader, {kA}},
     {kHeader, {{"111111111111", "01/04/2025", "Cancelled", "03/04/2025"}}},
     {changed("111111111111", "Status", "Active", "Cancelled")}},
    {"two columns changed, in the new header's order",
     {kHeader, {kA}},
     {{"Valid Upto", "Status", "EWB Date", "EWB No."},
      {{"10/04/2025", "Rejected", "01/04/2025", "111111111111"}}},
     {changed("111111111111", "Valid Upto", "03/04/2025", "10/04/2025"),
      changed("111111111111", "Status", "Active", "Rejected")}},
    {"columns in another order, nothing changed",
     {kHeader, {kA, kB}},
     {{"Status", "Valid Upto", "EWB No.", "EWB Date"},
      {{"Active", "04/04/2025", "222222222222", "02/04/2025"},
       {"Active", "03/04/2025", "111111111111", "01/04/2025"}}},
     {}},
    {"a column added is not compared, the others are",
     {kHeader, {kA}},
     {{"EWB No.", "EWB Date", "Status", "Reason", "Valid Upto"},
      {{"111111111111", "01/04/2025", "Rejected", "Wrong rate", "03/04/2025"}}},
     {changed("111111111111", "Status", "Active", "Rejected")}},
    {"a column missing is not compared, the others are",
     {kHeader, {kA}},
     {{"EWB No.", "Status", "Valid Upto"}, {{"111111111111", "Active", "09/04/2025"}}},
     {changed("111111111111", "Valid Upto", "03/04/2025", "09/04/2025")}},
    {"repeated names matched by occurrence",
     {{"EWB No.", "Remark", "Remark"}, {{"111111111111", "x", "y"}}},
     {{"Remark", "EWB No.", "Remark"}, {{"x", "111111111111", "z"}}},
     {changed("111111111111", "Remark", "y", "z")}},
    {"new, changed and gone in order: new rows' order, then gone in the old order",
     {kHeader, {kC, kA, kB}},
     {kHeader,
      {{"444444444444", "04/04/2025", "Active", "06/04/2025"},
       {"222222222222", "02/04/2025", "Cancelled", "04/04/2025"}}},
     {added("444444444444"), changed("222222222222", "Status", "Active", "Cancelled"),
      gone("333333333333"), gone("111111111111")}},
    {"a repeated bill pairs by occurrence",
     {kHeader, {kA, {"111111111111", "01/04/2025", "Active", "08/04/2025"}}},
     {kHeader, {kA, {"111111111111", "01/04/2025", "Active", "09/04/2025"}}},
     {changed("111111111111", "Valid Upto", "08/04/2025", "09/04/2025")}},
    {"a repeated bill once more is new",
     {kHeader, {kA}},
     {kHeader, {kA, kA}},
     {added("111111111111")}},
    {"a repeated bill once less is gone, the later occurrence",
     {kHeader, {kA, kA, kB}},
     {kHeader, {kB, kA}},
     {gone("111111111111")}},
    {"the key by header, even over 12-digit cells before it",
     {{"Doc No", "ewb_no", "Status"}, {{"123456789012", "EWB-1", "Active"}}},
     {{"Doc No", "ewb_no", "Status"}, {{"999999999999", "EWB-1", "Active"}}},
     {changed("EWB-1", "Doc No", "123456789012", "999999999999")}},
    {"the key by 12-digit cells, empty cells allowed",
     {{"Doc", "Short", "Bill", "Status"},
      {{"D1", "123456789012", "111111111111", "Active"}, {"D2", "1234567890123", "", "Active"}}},
     {{"Doc", "Short", "Bill", "Status"},
      {{"D1", "123456789012", "111111111111", "Cancelled"}, {"D2", "1234567890123", "", "Active"}}},
     {changed("111111111111", "Status", "Active", "Cancelled")}},
    {"the key by 12-digit cells in both answers",
     {{"Ref", "Bill", "Status"}, {{"R1", "111111111111", "Active"}}},
     {{"Ref", "Bill", "Status"}, {{"222222222222", "111111111111", "Cancelled"}}},
     {changed("111111111111", "Ref", "R1", "222222222222"),
      changed("111111111111", "Status", "Active", "Cancelled")}},
    {"an empty column is no key: whole rows",
     {{"Empty", "Doc", "Status"}, {{"", "D1", "Active"}}},
     {{"Empty", "Doc", "Status"}, {{"", "D1", "Cancelled"}}},
     {added("", " | D1 | Cancelled"), gone("", " | D1 | Active")}},
    {"without a key, whole rows by the new header's columns, repeated ones by occurrence",
     {{"Doc", "Status"}, {{"D1", "Active"}, {"D1", "Active"}, {"D2", "Active"}}},
     {{"Status", "Doc"}, {{"Active", "D2"}, {"Active", "D1"}, {"Active", "D3"}}},
     {added("", "Active | D3"), gone("", "Active | D1")}},
    {"a row shorter than the header reads empty",
     {kHeader, {{"111111111111", "01/04/2025"}}},
     {kHeader, {{"111111111111", "01/04/2025", "Active"}}},
     {changed("111111111111", "Status", "", "Active")}},
    {"headers with no name in common: every row new or gone",
     {{"Doc", "Bill"}, {{"D1", "111111111111"}}},
     {{"Reference", "EWB No"}, {{"D1", "111111111111"}}},
     {added("111111111111"), gone("111111111111")}},
    {"both answers empty", {{}, {}}, {{}, {}}, {}},
    {"an empty earlier answer: every bill new",
     {{}, {}},
     {kHeader, {kA, kB}},
     {added("111111111111"), added("222222222222")}},
    {"an empty new answer: every bill gone",
     {kHeader, {kA, kB}},
     {{}, {}},
     {gone("111111111111"), gone("222222222222")}},
    {"a header without rows tells nothing: 12-digit key from the other answer",
     {{"Other"}, {}},
     {{"Doc", "Bill"}, {{"D1", "111111111111"}}},
     {added("111111111111")}},
};

// Prints the case name in place of a dump of the whole parameter. It sits in the unnamed namespace
// because ChangeCase does, and lookup goes by the type.
void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class ChunkChanges : public testing::TestWithParam<ChangeCase> {};

TEST_P(ChunkChanges, FollowTheRowsByBillNumber) {
    const ChangeCase& c = GetParam();
    // Vectors compare element by element, so order counts: added and changed entries follow the
    // new rows, then gone entries follow the old ones.
    EXPECT_EQ(changes_between(c.before, c.after), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChunkChanges, testing::ValuesIn(kChangeCases),
                         [](const testing::TestParamInfo<ChangeCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "a new bill" becomes "a_new_bill". Two cases that end up
                             // with the same name would stop the test program at start-up.
                             std::string name;
                             for (const char c : std::string(info.param.name)) {
                                 // The cast is needed because std::isalnum is undefined for
                                 // negative values, which a plain char can hold.
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

TEST(BillNumberHeader, EwbOrEWayBillThenNoInAnyCaseAndPunctuation) {
    // The bill words must come before "No", so "No. of EWB" fails, while text after it is allowed,
    // as in "Eway Bill No & Dt". "E-Way Bill Number" fails because "Number" does not begin with
    // "No".
    const std::pair<const char*, bool> cases[] = {
        {"EWB No.", true},
        {"E-Way Bill No", true},
        {"ewb_no", true},
        {"EWBNO", true},
        {"e way bill no.", true},
        {"Eway Bill No & Dt", true},
        {"EWB Date", false},
        {"Doc No", false},
        {"No. of EWB", false},
        {"E-Way Bill Number", false},
        {"", false},
        {"E W B No", true},
    };
    for (const auto& [header, names] : cases) {
        EXPECT_EQ(names_bill_number(header), names) << header;
    }
}

TEST(ChangesCsv, RowsComeOutThroughTheCsvWriter) {
    // The 59 seconds are there to show that the text drops them: 09:05:59 comes out as 09:05, not
    // 09:06.
    const auto fetched = std::chrono::local_days{2025y / std::chrono::April / 6} + 9h + 5min + 59s;
    const ChunkChange lines[] = {
        changed("111111111111", "Status", "Active", "Cancelled, by \"me\""),
        added("222222222222"),
        gone("333333333333"),
    };
    std::string bytes;
    // The writer hands its output to this callback in pieces. The lambda holds bytes by reference,
    // so bytes is declared first and outlives the writer.
    CsvWriter writer([&bytes](std::string_view piece) { bytes += piece; });
    writer.write_preamble();
    writer.write_cells(kChangesCsvHeader);
    for (const ChunkChange& line : lines) {
        const std::vector<std::string> cells =
            change_csv_cells("GSTUSER01", "outward", line, fetched);
        // The views point into cells, so both are made anew in each round and cells must stay
        // alive until write_cells returns.
        const std::vector<std::string_view> views(cells.begin(), cells.end());
        writer.write_cells(views);
    }
    // Flush before comparing, as the writer may still hold output that has not reached bytes. The
    // expected text has a byte order mark, a separator line ending in a bare line feed, and then
    // rows ending in CR LF with inner quotes doubled.
    writer.flush();
    EXPECT_EQ(bytes,
              "\xEF\xBB\xBFsep=,\n"
              "account,family,EWB No.,change,column,before,after,previous fetch\r\n"
              "GSTUSER01,outward,111111111111,changed,Status,Active,\"Cancelled, by \"\"me\"\"\","
              "06/04/2025 09:05\r\n"
              "GSTUSER01,outward,222222222222,new,,,,06/04/2025 09:05\r\n"
              "GSTUSER01,outward,333333333333,gone,,,,06/04/2025 09:05\r\n");
}

TEST(ChangesCsv, PreviousFetchIsDayMonthYearHoursMinutes) {
    using std::chrono::local_days;
    // A day without a time reads as midnight, and one-digit days and months are padded to two
    // digits.
    EXPECT_EQ(fetch_time_text(local_days{2026y / std::chrono::January / 1}), "01/01/2026 00:00");
    // The last second of the year must not round up into the next day, month and year.
    EXPECT_EQ(fetch_time_text(local_days{2025y / std::chrono::December / 31} + 23h + 59min + 59s),
              "31/12/2025 23:59");
}

}  // namespace
}  // namespace harvest
