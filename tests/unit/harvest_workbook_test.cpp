/*
 * Tests the way to an Excel workbook in two layers. prepare_sheet_text turns one cell into text a
 * sheet can hold and tells whether it was cut or repaired. write_workbook_file takes a header and
 * a range of rows, replaces the target file and returns the cells it had to cut, or throws a
 * std::runtime_error. The file tests share a scratch folder, and most put an older file in place
 * first, then check that it was replaced whole or left as it was, with no temporary file beside
 * it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <ranges>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/output/sheet_text.h"
#include "harvest/output/workbook_writer.h"
#include "harvest_scratch_folder.h"

namespace harvest {
namespace {

struct SheetTextCase {
    const char* name;
    std::string cell;
    std::string expected;
    // The two flags are independent: text over the limit sets only cut, invalid bytes set only
    // repaired, and an escaped _x0041_ sets neither.
    bool cut;
    bool repaired;
};

std::string repeat(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

using Cells = std::vector<std::string>;

const std::string kFace = "\U0001F600";  // two UTF-16 units
const std::string kRa = "\u0930";        // three UTF-8 bytes, one unit

TEST(SheetText, CutsToExcelsLimitAndKeepsTextExcelWouldMisread) {
    // The limit is 32,767 UTF-16 units. 16,384 faces make 32,768 units, and as a pair is never
    // split, 16,383 faces (32,766 units) remain. For the same reason 32,766 x and a face end
    // before the face, and the y after it is dropped too, though it would fit. Each invalid byte
    // gets its own U+FFFD, so the overlong C0 AF becomes two. The stray byte literal is in two
    // pieces because \xFFb would be read as a single hex escape.
    const SheetTextCase cases[] = {
        {"plain", "Sharma Traders, Pune", "Sharma Traders, Pune", false, false},
        {"at the limit", std::string(32767, 'x'), std::string(32767, 'x'), false, false},
        {"over the limit", std::string(40000, 'x'), std::string(32767, 'x'), true, false},
        {"limit in UTF-16 units", repeat(kFace, 16384), repeat(kFace, 16383), true, false},
        {"a pair that does not fit ends the text", std::string(32766, 'x') + kFace + "y",
         std::string(32766, 'x'), true, false},
        {"three-byte characters count once", repeat(kRa, 32767), repeat(kRa, 32767), false, false},
        {"stray byte",
         "a\xFF"
         "b",
         "a\uFFFDb", false, true},
        {"overlong form", "\xC0\xAF", "\uFFFD\uFFFD", false, true},
        {"surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD", false, true},
        {"sequence cut short", "a\xE0\xA4", "a\uFFFD\uFFFD", false, true},
        {"NUL", std::string("a\0b", 3), "a\uFFFDb", false, true},
        {"Excel's escape form kept literal", "_x0041_ and _x00ff_",
         "_x005F_x0041_ and _x005F_x00ff_", false, false},
        {"not an escape form", "_x00G1_ _x123 x0041_", "_x00G1_ _x123 x0041_", false, false},
    };
    // One buffer serves all cases, so each call has to replace what the last one left, not append
    // to it.
    std::string out;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto change = prepare_sheet_text(c.cell, out);
        // EXPECT_TRUE instead of EXPECT_EQ keeps a failure from printing tens of thousands of
        // characters; the sizes are enough.
        EXPECT_TRUE(out == c.expected) << out.size() << " bytes, expected " << c.expected.size();
        EXPECT_EQ(change.cut, c.cut);
        EXPECT_EQ(change.repaired, c.repaired);
    }
}

TEST(SheetText, CountsTheWholeLengthOfACutCell) {
    std::string out;
    // 20,000 faces of two units each give 40,000: the length is that of the input, not of what was
    // kept.
    EXPECT_EQ(prepare_sheet_text(repeat(kFace, 20000), out).length, 40000u);
}

// Row and column count from 0, row first, while the reference puts the column letters first and
// counts rows from 1: {6, 1} is B7. Column 25 would be Z, so 26 goes on to AA. The last case is
// the bottom right corner of a sheet.
TEST(RefusedCell, NamesTheCellAsExcelDoes) {
    EXPECT_EQ((RefusedCell{0, 0, ""}.reference()), "A1");
    EXPECT_EQ((RefusedCell{6, 1, ""}.reference()), "B7");
    EXPECT_EQ((RefusedCell{0, 26, ""}.reference()), "AA1");
    EXPECT_EQ((RefusedCell{1048575, 16383, ""}.reference()), "XFD1048576");
}

class WorkbookFile : public ScratchFolder {
  protected:
    // Writes, expecting a failure; answers its text.
    template <class Rows>
    static std::string failure(const std::filesystem::path& path, std::string_view sheet,
                               const Cells& header, const Rows& rows) {
        try {
            write_workbook_file(path, sheet, header, rows);
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        // Records the failure without ending the test, so the caller's checks on the files still
        // run.
        ADD_FAILURE() << "no exception";
        return "";
    }
};

TEST_F(WorkbookFile, ReplacesAnOlderFileAndReportsCutCells) {
    const auto path = dir_ / workbook_file_name("outward");
    EXPECT_EQ(path.filename(), "ewaybill_outward.xlsx");
    std::ofstream(path) << "older";
    // The second row has one cell more than the header, which must not be refused.
    const std::vector<Cells> rows = {{"1", std::string(40000, 'n')}, {"2", "short", "x" + kFace}};
    const auto refused = write_workbook_file(path, "outward", Cells{"No", "Note"}, rows);

    ASSERT_EQ(refused.size(), 1u);
    // The header takes row 1, so the first data row is row 2 and its second cell is B2.
    EXPECT_EQ(refused[0].reference(), "B2");
    EXPECT_EQ(refused[0].reason, "text of 40,000 characters cut to 32,767");
    EXPECT_TRUE(read(path).starts_with("PK\x03\x04"));  // a zip package, not the older text
    EXPECT_EQ(names(), (std::vector<std::string>{"ewaybill_outward.xlsx"}));
}

TEST_F(WorkbookFile, ReadsCellsAsStringViewsFromAnyStorage) {
    // Rows held elsewhere, seen through views: what the harvest's tables will hand over.
    const std::string arena = "EWB No1,234.50341100000001";
    const std::vector<std::string_view> header = {std::string_view(arena).substr(0, 6)};
    // The cells lie back to back with no terminator between them: "EWB No", "1,234.50",
    // "341100000001". The writer has to go by the size of each view, as reading on would run into
    // the next cell.
    const std::vector<std::vector<std::string_view>> rows = {{std::string_view(arena).substr(6, 8)},
                                                             {std::string_view(arena).substr(14)}};
    const auto path = dir_ / "views.xlsx";
    EXPECT_TRUE(write_workbook_file(path, "inward", header, rows).empty());
    EXPECT_TRUE(read(path).starts_with("PK\x03\x04"));
}

TEST_F(WorkbookFile, AFailureLeavesTheOlderFileWholeAndNoTemporaryFile) {
    const auto path = dir_ / "ewaybill_inward.xlsx";
    std::ofstream(path) << "older";
    // Excel allows no slash in a sheet name, which makes this call fail.
    const std::string reason = failure(path, "in/ward", Cells{"A"}, std::vector<Cells>{{"1"}});
    EXPECT_NE(reason.find("in/ward"), std::string::npos) << reason;
    EXPECT_EQ(read(path), "older");
    EXPECT_EQ(names(), (std::vector<std::string>{"ewaybill_inward.xlsx"}));
}

TEST_F(WorkbookFile, AFailureWhileWritingRowsClosesTheTemporaryFilesAndKeepsTheOlderFile) {
    const auto path = dir_ / "ewaybill_outward.xlsx";
    std::ofstream(path) << "older";
    // Counts this process's descriptors through Linux's /proc. The one opened for the listing is
    // itself included, but equally in both counts, so the comparison holds.
    auto open_files = [] {
        const std::filesystem::directory_iterator fds("/proc/self/fd");
        return std::distance(begin(fds), end(fds));
    };
    const auto open_before = open_files();
    // The rows are read once to type the columns; the second reading fails half-way.
    int reads = 0;
    // The transform runs again whenever a row is read. Three rows make calls 1 to 3 in the first
    // pass, so call 5 is the second row of the second pass, after one row has been handed over for
    // writing. Reading a row more than once per pass would move the point of failure.
    auto rows = std::views::iota(0, 3) | std::views::transform([&reads](int) {
                    if (++reads == 5) {
                        throw std::runtime_error("rows went away");
                    }
                    return std::array<std::string_view, 1>{"1.00"};
                });
    EXPECT_EQ(failure(path, "outward", Cells{"A"}, rows), "rows went away");
    EXPECT_EQ(open_files(), open_before);
    EXPECT_EQ(read(path), "older");
    EXPECT_EQ(names(), (std::vector<std::string>{"ewaybill_outward.xlsx"}));
}

TEST_F(WorkbookFile, AFolderInTheWayIsAFailureWithItsReason) {
    const auto path = dir_ / "ewaybill_others.xlsx";
    // The inner folder shows afterwards that the obstacle was left with its contents.
    std::filesystem::create_directories(path / "kept");
    const std::string reason = failure(path, "others", Cells{"A"}, std::vector<Cells>{{"1"}});
    EXPECT_NE(reason.find("cannot rename the finished file into place"), std::string::npos)
        << reason;
    EXPECT_TRUE(std::filesystem::is_directory(path / "kept"));
    EXPECT_EQ(names(), (std::vector<std::string>{"ewaybill_others.xlsx"}));
}

TEST_F(WorkbookFile, AMissingFolderIsAFailureWithItsReason) {
    const auto path = dir_ / "absent" / "ewaybill_others.xlsx";
    const std::string reason = failure(path, "others", Cells{"A"}, std::vector<Cells>{{"1"}});
    // The message names the folder and not the target, as the temporary file is to be created
    // there.
    EXPECT_EQ(reason, "cannot create a file in " + (dir_ / "absent").string() +
                          ": No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "absent"));
}

TEST_F(WorkbookFile, RowsBeyondWhatASheetHoldsFailBeforeAnythingIsWritten) {
    const auto path = dir_ / "ewaybill_outward.xlsx";
    std::ofstream(path) << "older";
    // One header row and 1,048,576 data rows: one row more than a sheet has.
    auto rows = std::views::iota(0, 1048576) |
                std::views::transform([](int) { return std::array<std::string_view, 1>{"1"}; });
    // The rows are computed on demand, so a million of them take no storage here.
    const std::string reason = failure(path, "outward", Cells{"A"}, rows);
    EXPECT_EQ(reason, "1,048,577 rows do not fit in a sheet (at most 1,048,576)");
    EXPECT_EQ(read(path), "older");
    EXPECT_EQ(names(), (std::vector<std::string>{"ewaybill_outward.xlsx"}));
}

}  // namespace
}  // namespace harvest
