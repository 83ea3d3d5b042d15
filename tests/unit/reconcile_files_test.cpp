/*
 * Writes reconciliations to workbook and CSV files in a folder of their own per test, then reads
 * the results back as raw text: the workbook's XML out of its zip package, the CSV byte for byte.
 * Several tests share sample(), whose documents fix the expected rows, cell addresses and totals,
 * so a change there moves numbers in more than one place. Others make a write fail and look at
 * what remains in the folder. The last test checks the text form of amounts without a file.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "reconcile/reconciliation_files.h"
#include "reconcile/row_cells.h"
#include "reconcile_test_documents.h"

namespace reconcile {
namespace {

using namespace reconcile::test;

// Binary mode keeps the byte order mark and the line ends as written, which the CSV checks
// compare.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One member of the workbook's zip package.
std::string read_member(const std::filesystem::path& workbook, const std::string& name) {
    int error = 0;
    zip_t* archive = zip_open(workbook.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) {
        throw std::runtime_error("not a zip: " + workbook.string());
    }
    zip_stat_t stat;
    zip_file_t* file = nullptr;
    std::string text;
    // `stat` is filled only when zip_stat finds the member, and the && keeps its size from being
    // used otherwise. `file` stays null if either lookup fails; the archive is closed before that
    // is reported, so the throw doesn't leak it.
    if (zip_stat(archive, name.c_str(), 0, &stat) == 0 &&
        (file = zip_fopen(archive, name.c_str(), 0)) != nullptr) {
        text.resize(stat.size);
        zip_fread(file, text.data(), stat.size);
        zip_fclose(file);
    }
    zip_close(archive);
    if (file == nullptr) {
        throw std::runtime_error("no " + name + " in " + workbook.string());
    }
    return text;
}

// Finds the names in document order, which is the order of the tabs. The pattern expects `name` as
// the first attribute of each sheet element.
std::vector<std::string> sheet_names(const std::string& workbook_xml) {
    std::vector<std::string> names;
    const std::regex sheet("<sheet name=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(workbook_xml.begin(), workbook_xml.end(), sheet);
         it != std::sregex_iterator(); ++it) {
        names.push_back((*it)[1]);
    }
    return names;
}

// The cell at `reference` ("B2") of a sheet's XML: its whole element, or "" when absent.
std::string cell(const std::string& sheet_xml, const std::string& reference) {
    // The closing quote keeps A1 from matching A10. The lazy [^>]*? stops at the slash of a
    // self-closing cell; a greedy one would take the slash, match the bare bracket and run on to
    // the end of the next cell.
    const std::regex element("<c r=\"" + reference + "\"[^>]*?(/>|>.*?</c>)");
    std::smatch match;
    return std::regex_search(sheet_xml, match, element) ? match.str(0) : "";
}

class ReconcileFiles : public testing::Test {
  protected:
    // The folder is named after the test and cleared first, because a run that was killed leaves
    // its files behind and some tests count what the folder holds.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("reconcile_" + std::to_string(testing::UnitTest::GetInstance()->random_seed()) +
                "_" + testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // A matched split consignment, a value difference, a book alone, a bill alone, a
    // cancelled bill and a credit note.
    static Reconciliation sample() {
        // Amounts are in paise: 100000 is 1,000.00. Bills 111 and 112 add up to INV/001 (60000 +
        // 40000 and 70800 + 47200), while 121 exceeds INV/002 by 1000 and 1180. The bill for
        // INV/003 is cancelled, so that book stands alone.
        const auto a = doc("INV/001", april(10), kBuyer, 100000, 118000);
        const auto b = doc("INV/002", april(11), kBuyer, 50000, 59000);
        const auto c = doc("INV/003", april(12), kBuyer, 1234550, 1456769);
        const auto credit =
            note(doc("CN/1", april(10), kBuyer, 1000, 1180), books::DocumentType::credit_note);
        auto may = doc("INV/004", april(2), kOther, 700, 826);
        // Moves the document from 2 April to 2 May, which gives the summary and the party sheet a
        // second month.
        may.date = std::chrono::year{2024} / std::chrono::May / std::chrono::day{2};
        return reconcile({a, b, c, credit},
                         {bill("111", doc("INV-1", april(10), kBuyer, 60000, 70800)),
                          bill("112", doc("INV-1", april(10), kBuyer, 40000, 47200)),
                          bill("121", doc("INV-2", april(11), kBuyer, 51000, 60180)),
                          bill("141", may), bill("131", c, "Cancelled")},
                         {});
    }

    std::filesystem::path dir_;
};

TEST_F(ReconcileFiles, WorkbookHasTheSummaryThenOneSheetPerBucketThenByParty) {
    const auto path = dir_ / "ewaybill_reconciliation_outward.xlsx";
    write_reconciliation_workbook(path, sample(),
                                  {"outward", april(1), april(30), {"/books/sales.csv"}});

    EXPECT_EQ(
        sheet_names(read_member(path, "xl/workbook.xml")),
        (std::vector<std::string>{"Summary", "Matched", "Value differs", "Date differs",
                                  "GSTIN differs", "In e-way bills only", "In books only",
                                  "Cancelled or rejected", "Credit and debit notes", "By party"}));
    EXPECT_EQ(std::filesystem::directory_iterator(dir_)->path(), path);  // nothing else left

    // Sheet files are numbered in tab order: 1 is Summary, 2 Matched, 3 Value differs, 6 In e-way
    // bills only, 9 the notes and 10 By party. A new tab shifts the numbers after it.
    const auto matched = read_member(path, "xl/worksheets/sheet2.xml");
    // Text is looked for inside the cell element, so these checks depend on the writer storing
    // strings in the sheet itself rather than in a shared string table.
    EXPECT_NE(cell(matched, "A1").find("Document No."), std::string::npos);
    EXPECT_NE(cell(matched, "A2").find("INV/001"), std::string::npos);
    // Dates and amounts are numbers: 10/04/2024 is Excel's day 45392.
    EXPECT_NE(cell(matched, "B2").find("<v>45392</v>"), std::string::npos) << cell(matched, "B2");
    EXPECT_NE(cell(matched, "D2").find("<v>1000</v>"), std::string::npos) << cell(matched, "D2");
    EXPECT_NE(cell(matched, "F2").find("111 112"), std::string::npos);
    EXPECT_NE(cell(matched, "J2").find("<v>1000</v>"), std::string::npos) << cell(matched, "J2");
    EXPECT_NE(cell(matched, "N2").find("Split over 2 e-way bills"), std::string::npos);
    EXPECT_EQ(cell(matched, "A3"), "");

    const auto value_differs = read_member(path, "xl/worksheets/sheet3.xml");
    // Differences are bill less book: 510.00 - 500.00 is +10.00 and 601.80 - 590.00 is +11.80.
    EXPECT_NE(cell(value_differs, "M2").find("Taxable value +10.00; Total value +11.80"),
              std::string::npos)
        << cell(value_differs, "M2");

    const auto bills_only = read_member(path, "xl/worksheets/sheet6.xml");
    EXPECT_EQ(cell(bills_only, "A2"), "");  // no book side
    EXPECT_NE(cell(bills_only, "F2").find("141"), std::string::npos);

    // The All months block lists the eight buckets even when empty, in rows 2 to 9; a month lists
    // only the buckets it has. April lacks Date differs, GSTIN differs and In e-way bills only, so
    // its five end at row 14.
    const auto summary = read_member(path, "xl/worksheets/sheet1.xml");
    EXPECT_NE(cell(summary, "A2").find("All months"), std::string::npos);
    EXPECT_NE(cell(summary, "B2").find("Matched"), std::string::npos);
    EXPECT_NE(cell(summary, "C2").find("<v>1</v>"), std::string::npos);
    EXPECT_NE(cell(summary, "D2").find("<v>1000</v>"), std::string::npos);
    // Per month after the eight buckets: April's five buckets, then May's one.
    EXPECT_NE(cell(summary, "A10").find("Apr 2024"), std::string::npos) << cell(summary, "A10");
    EXPECT_NE(cell(summary, "B14").find("Credit and debit notes"), std::string::npos);
    EXPECT_NE(cell(summary, "A15").find("May 2024"), std::string::npos) << cell(summary, "A15");
    EXPECT_NE(cell(summary, "B15").find("In e-way bills only"), std::string::npos);
    // After a blank row, the flags: one split consignment.
    EXPECT_NE(cell(summary, "A17").find("Flag"), std::string::npos) << cell(summary, "A17");
    EXPECT_NE(cell(summary, "A18").find("Split consignment"), std::string::npos);
    EXPECT_NE(cell(summary, "C18").find("<v>1</v>"), std::string::npos) << cell(summary, "C18");
    EXPECT_NE(cell(summary, "C19").find("<v>0</v>"), std::string::npos) << cell(summary, "C19");
    EXPECT_NE(cell(summary, "A21").find("Document number in several books files"),
              std::string::npos);
    // Then what was left out, before and after the range.
    EXPECT_NE(cell(summary, "A23").find("Left out, dated outside the range"), std::string::npos)
        << cell(summary, "A23");
    EXPECT_NE(cell(summary, "A24").find("Books, before the range"), std::string::npos);
    // sample() sets no range, so nothing is left out and the count is zero.
    EXPECT_NE(cell(summary, "C27").find("<v>0</v>"), std::string::npos) << cell(summary, "C27");
    EXPECT_NE(summary.find("\u20B91.00"), std::string::npos);
    EXPECT_NE(summary.find("\u00B110 days"), std::string::npos);
    EXPECT_NE(summary.find("/books/sales.csv"), std::string::npos);
    EXPECT_NE(summary.find("30/04/2024"), std::string::npos);

    const auto notes = read_member(path, "xl/worksheets/sheet9.xml");
    EXPECT_NE(cell(notes, "A2").find("CN/1"), std::string::npos);
    EXPECT_NE(cell(notes, "N2").find("Credit note"), std::string::npos) << cell(notes, "N2");

    // Each side by its own GSTIN and month, the largest difference first; notes and the
    // cancelled bill count on neither side.
    const auto parties = read_member(path, "xl/worksheets/sheet10.xml");
    const std::vector<std::pair<std::string, std::string>> expected = {{"A1", "Party GSTIN"},
                                                                       {"J1", "Total Difference"},
                                                                       {"A2", kBuyer},
                                                                       {"B2", "Apr 2024"},
                                                                       {"C2", "<v>3</v>"},
                                                                       {"E2", "<v>1781.8</v>"},
                                                                       {"F2", "<v>3</v>"},
                                                                       {"H2", "<v>16337.69</v>"},
                                                                       {"I2", "<v>-12335.5</v>"},
                                                                       {"J2", "<v>-14555.89</v>"},
                                                                       {"A3", kOther},
                                                                       {"B3", "May 2024"},
                                                                       {"F3", "<v>0</v>"},
                                                                       {"J3", "<v>8.26</v>"},
                                                                       {"A4", ""}};
    for (const auto& [reference, text] : expected) {
        SCOPED_TRACE(reference);
        // Searching for an empty text succeeds in any string, so an empty expectation needs its
        // own check that the cell is absent.
        if (text.empty()) {
            EXPECT_EQ(cell(parties, reference), "");
        } else {
            EXPECT_NE(cell(parties, reference).find(text), std::string::npos)
                << cell(parties, reference);
        }
    }
}

TEST_F(ReconcileFiles, SummaryCountsWhatWasLeftOutAndStatusesNotKnown) {
    Settings settings;
    // Book A is before the range and B after it; bill 2, on 11 April, is out by one day and is
    // left out too. Bill 1 is inside, so its status "Blocked" is reported as not known.
    settings.range = DateRange{april(5), april(10)};
    const auto result =
        reconcile({doc("A", april(1), kBuyer, 1, 1), doc("B", april(20), kBuyer, 1, 1)},
                  {bill("1", doc("C", april(6), kBuyer, 1, 1), "Blocked"),
                   bill("2", doc("D", april(11), kBuyer, 1, 1))},
                  settings);
    const auto path = dir_ / "out.xlsx";
    write_reconciliation_workbook(path, result,
                                  {"inward", april(5), april(10), {"a.json", "b.json"}});
    const auto summary = read_member(path, "xl/worksheets/sheet1.xml");
    for (const char* text :
         {"Books, before the range", "E-way bills, after the range", "E-way bill status not known",
          "\"Blocked\"", "\u00B110 days", "3 days", "a.json", "b.json"}) {
        EXPECT_NE(summary.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(result.left_out.books_before, 1u);
    EXPECT_EQ(result.left_out.books_after, 1u);
    EXPECT_EQ(result.left_out.bills_after, 1u);
}

TEST_F(ReconcileFiles, BothFilesOrNeither) {
    const auto workbook = dir_ / "out.xlsx";
    const auto csv = dir_ / "out.csv";
    write_reconciliation_files(workbook, csv, sample(), {});
    EXPECT_TRUE(read_file(workbook).starts_with("PK"));
    EXPECT_NE(read_file(csv).find("\r\nCredit and debit notes,CN/1,"), std::string::npos);

    // A CSV file that cannot be written leaves the older workbook, and no temporary file.
    std::ofstream(workbook) << "older";
    // The folder `gone` doesn't exist, so the CSV can't be created although the workbook could be.
    EXPECT_THROW(write_reconciliation_files(workbook, dir_ / "gone" / "out.csv", sample(), {}),
                 std::runtime_error);
    EXPECT_EQ(read_file(workbook), "older");
    // The two entries are the older workbook and the out.csv of the first, successful write.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 2);
}

TEST_F(ReconcileFiles, FailedWorkbookLeavesTheOlderFileWhole) {
    const auto path = dir_ / "ewaybill_reconciliation_outward.xlsx";
    std::ofstream(path) << "older";
    // A register of more rows than a sheet holds fails before anything is written.
    Reconciliation huge;
    // The rows below all point at book 0, so one document must exist.
    huge.books.resize(1);
    // A sheet holds 1,048,576 rows; with the header on top, this many rows are one too many.
    huge.rows.assign(1'048'576, ReconciledRow{Bucket::books_only, 0, {}});
    EXPECT_THROW(write_reconciliation_workbook(path, huge, {}), std::runtime_error);
    EXPECT_EQ(read_file(path), "older");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(ReconcileFiles, CsvHoldsEveryRowWithItsBucket) {
    const auto path = dir_ / "reconciliation.csv";
    write_reconciliation_csv(path, sample());
    const auto text = read_file(path);
    EXPECT_TRUE(
        text.starts_with("\xEF\xBB\xBFsep=,\n"
                         "Bucket,Document No.,Document Date,GSTIN,Taxable Value,"
                         "Total Value,E-Way Bill No.,EWB Document No.,EWB Document Date,"
                         "EWB GSTIN,EWB Taxable Value,EWB Total Value,EWB Status,"
                         "Differences,Flags\r\n"))
        << text.substr(0, 300);
    // The leading line end ties the match to the start of a row. The two bills' numbers share one
    // cell, their amounts are summed, and the empty field after Active is Differences.
    EXPECT_NE(text.find("\r\nMatched,INV/001,10/04/2024,27AAACB1234C1Z5,1000.00,1180.00,"
                        "111 112,INV-1,10/04/2024,27AAACB1234C1Z5,1000.00,1180.00,Active,,"
                        "Split over 2 e-way bills\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\nIn books only,INV/003,"), std::string::npos);
    EXPECT_NE(text.find("\r\nIn e-way bills only,,,,,,141,INV/004,02/05/2024,"), std::string::npos);
    EXPECT_NE(text.find("\r\nCancelled or rejected,,,,,,131,INV/003,12/04/2024,"),
              std::string::npos);
    // Eight empty fields come before Flags: the seven of the bill side, then Differences.
    EXPECT_NE(text.find("\r\nCredit and debit notes,CN/1,10/04/2024,27AAACB1234C1Z5,10.00,11.80,"
                        ",,,,,,,,Credit note\r\n"),
              std::string::npos);
    // One line for the header and each of the six rows.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 1 + 6);
}

// Amounts are whole paise. -5 has no whole rupees, so its sign is lost if taken from the division
// by 100, which gives 0. INT64_MIN has no positive counterpart in 64 bits, so negating it first
// would overflow.
TEST(RupeeText, ExactWithoutGrouping) {
    EXPECT_EQ(rupee_text(123450), "1234.50");
    EXPECT_EQ(rupee_text(5), "0.05");
    EXPECT_EQ(rupee_text(-5), "-0.05");
    EXPECT_EQ(rupee_text(0), "0.00");
    EXPECT_EQ(rupee_text(INT64_MIN), "-92233720368547758.08");
}

}  // namespace
}  // namespace reconcile
