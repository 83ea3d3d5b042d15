/*
 * Tests the way from fetched chunks to the CSV file: which families are chosen, how the progress
 * bar moves, how chunk tables are joined and how the result is written. Tables are built in memory
 * and compared as plain cells or as exact bytes. The same merging rule is checked for whole
 * tables, for answers stored by place and for streamed rows: the header comes from the first chunk
 * that has data rows, and later headers are dropped. The last tests write real files in a scratch
 * folder and check what is left there after success and after failure.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ranges>
#include <sstream>
#include <stdexcept>

#include "harvest/chunk_answers.h"
#include "harvest/families.h"
#include "harvest/family_merge.h"
#include "harvest/harvest_progress.h"
#include "harvest/output/csv_writer.h"
#include "harvest/output/merging_csv_writer.h"
#include "harvest_scratch_folder.h"
#include "harvest_table_text.h"

namespace harvest {
namespace {

using Families = std::vector<std::string>;

struct FamilyCase {
    const char* module;
    const char* username;
    Families expected;
};

// Case and surrounding white space do not matter, including the no-break space and the ideographic
// space in the sixth case. "Other" is enough for others, and where two families are named, as in
// "outward inward", outward wins. A module that is blank or "all" gives all three families, as
// does an empty username.
TEST(ChooseFamilies, FollowsTheModuleNameWhenEveryValueIsGiven) {
    const Families all{"outward", "inward", "others"};
    const FamilyCase cases[] = {
        {"Inward", "user", {"inward"}},
        {"outward inward", "user", {"outward"}},
        {"Other", "user", {"others"}},
        {"OTHERS", "user", {"others"}},
        {"  OutWard\t", "user", {"outward"}},
        {"\xC2\xA0inward\xE3\x80\x80", "user", {"inward"}},
        {"all", "user", all},
        {"", "user", all},
        {"outward", "", all},
        {"   ", "user", all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        EXPECT_EQ(choose_families(c.module, c.username, "01/04/2024", "05/04/2024"), c.expected);
    }
    // A missing start or end date also brings back all families, though the module names just one.
    EXPECT_EQ(choose_families("inward", "user", "", "05/04/2024"), all);
    EXPECT_EQ(choose_families("inward", "user", "01/04/2024", ""), all);
}

struct ProgressCase {
    const char* name;
    std::size_t families;
    std::size_t chunks;
    std::vector<int> bars;  // after each advance
};

class Progress : public testing::TestWithParam<ProgressCase> {};

// The bar starts at 60 and the remaining 40 are shared out over families times chunks. With 3 and
// 3 a step is 40 / 9 = 4.44..., so the sums 64.44 and 68.88 show as 64 and 68: the fraction is cut
// off, not rounded.
TEST_P(Progress, ShowsTheTruncatedRunningSum) {
    const auto& c = GetParam();
    HarvestProgress progress(c.families, c.chunks);
    EXPECT_EQ(progress.bar_value(), 60);
    std::vector<int> bars;
    // The number of expected bars decides how often the progress is advanced.
    for (std::size_t i = 0; i < c.bars.size(); ++i) {
        progress.advance();
        bars.push_back(progress.bar_value());
    }
    EXPECT_EQ(bars, c.bars);
}

// Two steps of 20 reach 100 exactly, while three steps of 13.33... stop just short and show 99.
// With no chunks there is nothing to divide by, and a single step covers the whole 40.
INSTANTIATE_TEST_SUITE_P(
    Runs, Progress,
    testing::Values(
        ProgressCase{"three_families_three_chunks", 3, 3, {64, 68, 73, 77, 82, 86, 91, 95, 99}},
        ProgressCase{"one_family_two_chunks", 1, 2, {80, 100}},
        ProgressCase{"one_family_three_chunks", 1, 3, {73, 86, 99}},
        ProgressCase{"no_chunks_steps_forty", 3, 0, {100}}),
    [](const testing::TestParamInfo<ProgressCase>& info) { return info.param.name; });

// Nine additions of 40 / 9 leave a rounding error just under 100, which is why the bar in the
// cases above ends at 99. EXPECT_DOUBLE_EQ accepts a difference of up to four units in the last
// place, so both checks hold together.
TEST(ProgressValue, StaysBelowOneHundredAfterNineSteps) {
    HarvestProgress progress(3, 3);
    for (int i = 0; i < 9; ++i) {
        progress.advance();
    }
    EXPECT_LT(progress.value(), 100.0);
    EXPECT_DOUBLE_EQ(progress.value(), 100.0);
}

// Builds a chunk's result with its header in a table of its own, apart from the data rows; an
// empty list of rows gives a chunk that has nothing but a header.
TableResult table(std::initializer_list<std::string_view> header,
                  std::initializer_list<std::initializer_list<std::string_view>> rows) {
    TableResult result{TableResult::Kind::table, {}, rows};
    result.header.add_row(header);
    return result;
}

TEST(FamilyMerge, TakesHeadersFromTheFirstChunkWithDataRows) {
    FamilyMerge merge;
    merge.add(TableResult::no_record());
    merge.add(TableResult::failed());
    merge.add(TableResult{});
    merge.add(table({"Only", "Header"}, {}));
    // None of the four chunks so far has a data row, so even the header of the last one must not
    // be taken.
    EXPECT_FALSE(merge.has_rows());
    EXPECT_TRUE(merge.header().empty());
    merge.add(table({"A", "B"}, {{"1", "2"}, {"3"}}));
    // This chunk's header is dropped while its row is kept, although it is wider than the family's
    // header.
    merge.add(table({"X", "Y"}, {{"4", "5", "6"}}));
    EXPECT_EQ(cells_of(merge.header()), (Cells{"A", "B"}));
    EXPECT_EQ(cells_of(merge.rows()), (Table{{"1", "2"}, {"3"}, {"4", "5", "6"}}));
}

// Merging moves the chunks' storage: the cells stay where the reader put them.
TEST(FamilyMerge, KeepsTheCellsWhereTheChunksHeldThem) {
    TableResult first = table({"A"}, {{"1"}});
    TableResult second = table({"A"}, {{"2"}, {"3"}});
    // The addresses are noted before the moves, since the two results must not be relied on
    // afterwards.
    const char* first_cell = first.rows.front()[0].data();
    const char* second_cell = second.rows[1][0].data();
    FamilyMerge merge;
    merge.add(std::move(first));
    merge.add(std::move(second));
    EXPECT_EQ(merge.rows()[0][0].data(), first_cell);
    // The second chunk's second row is row 2 of the merge, after the single row of the first
    // chunk.
    EXPECT_EQ(merge.rows()[2][0].data(), second_cell);
}

// A harvest's chunks answer in any order (a retry comes last); the family's rows and header
// come out in date order all the same.
TEST(ChunkAnswers, KeepsEachChunksAnswerInItsPlace) {
    const std::vector<DateChunk> chunks = {{"01/04/2024", "05/04/2024"},
                                           {"06/04/2024", "10/04/2024"},
                                           {"11/04/2024", "12/04/2024"},
                                           {"13/04/2024", "13/04/2024"}};
    // A place is the family's index followed by the chunk's index, so {0, 2} is outward from
    // 11/04/2024.
    ChunkAnswers store({"outward", "inward"}, chunks);
    store.answer({0, 0}, table({"Title only"}, {}));
    store.answer({0, 2}, table({"C", "D"}, {{"3"}}));
    store.answer({0, 1}, TableResult::failed());
    store.answer({0, 3}, TableResult::no_record());
    store.answer({1, 0}, TableResult{});
    // Failed places are chunks that answered with a failure; the inward chunks that have not
    // answered yet are not among them.
    EXPECT_EQ(store.failed(), (std::vector<ChunkPlace>{{0, 1}}));
    EXPECT_EQ(store.lacking(0), (std::vector<DateChunk>{chunks[1]}));
    // Lacking covers unanswered chunks as well as failed ones. Answers without rows, such as
    // no_record for outward and the empty result for inward, count as given.
    EXPECT_EQ(store.lacking(1), (std::vector<DateChunk>{chunks[1], chunks[2], chunks[3]}));
    // Chunk 0 has a header but no rows, so the header comes from chunk 2, the earliest in date
    // order with data.
    EXPECT_EQ(cells_of(store.header(0)), (Cells{"C", "D"}));

    // The retry's chunk lands before the one fetched first, and its header is the family's.
    store.answer({0, 1}, table({"A", "B"}, {{"1"}, {"2"}}));
    // A second answer for the same place replaces the failure, which clears it from both lists.
    EXPECT_TRUE(store.failed().empty());
    EXPECT_TRUE(store.lacking(0).empty());
    EXPECT_EQ(cells_of(store.header(0)), (Cells{"A", "B"}));
    Table rows;
    for (const RowView row : joined_rows(store.row_parts(0))) {
        rows.push_back(cells_of(row));
    }
    EXPECT_EQ(rows, (Table{{"1"}, {"2"}, {"3"}}));
    EXPECT_TRUE(store.has_rows(0));
    EXPECT_FALSE(store.has_rows(1));
}

// Empty tables may stand anywhere in the list, and the list may be empty.
TEST(JoinedRows, ReadsTheTablesRowsInTurnPassingOverEmptyOnes) {
    const TableRows empty;
    const TableRows one{{"1"}};
    const TableRows two{{"2"}, {"3", "4"}};
    struct Case {
        const char* name;
        // The parts are pointers to the tables above, which have to stay alive while the joined
        // rows are read.
        std::vector<const TableRows*> parts;
        Table rows;
    };
    const Case cases[] = {
        {"no tables", {}, {}},
        {"only empty tables", {&empty, &empty}, {}},
        {"empty first, between and last",
         {&empty, &one, &empty, &two, &empty},
         {{"1"}, {"2"}, {"3", "4"}}},
    };
    for (const Case& c : cases) {
        const JoinedRows joined = joined_rows(c.parts);
        Table rows;
        for (const RowView row : joined) {
            rows.push_back(cells_of(row));
        }
        EXPECT_EQ(rows, c.rows) << c.name;
        // Counting after the loop checks that the joined rows can be gone through again and that
        // empty tables add nothing to the count.
        EXPECT_EQ(std::ranges::distance(joined), static_cast<std::ptrdiff_t>(c.rows.size()))
            << c.name;
    }
}

std::string csv_bytes(const TableRows& header, const TableRows& rows) {
    std::ostringstream out;
    // An empty table has no first row to take, so an empty view is passed instead; the writer then
    // leaves out the header line.
    write_csv(out, header.empty() ? RowView{} : header.front(), rows);
    return out.str();
}

// The file opens with a UTF-8 byte order mark and a separator line that ends in LF alone, while
// the rows end in CR LF. A quote inside a cell is doubled and the cell is wrapped in quotes.
TEST(CsvWriter, WritesTheExampleBytes) {
    const std::string expected =
        "\xEF\xBB\xBF"
        "sep=,\n"
        "A,B\r\n"
        "\"1,5\",\"x\"\"y\"\r\n";
    EXPECT_EQ(csv_bytes({{"A", "B"}}, {{"1,5", "x\"y"}}), expected);
}

// A comma, a quote, a CR or an LF makes a cell need quotes; semicolons, tabs, blanks, apostrophes
// and non-ASCII text do not. The two long cells have their special characters after the first
// sixteen bytes, so a search that looked no further would miss them.
TEST(CsvWriter, QuotesOnlyCellsThatNeedIt) {
    struct Case {
        const char* cell;
        const char* written;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"two  blanks", "two  blanks"},
        {"semi;colon", "semi;colon"},
        {"it's", "it's"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"\"", "\"\"\"\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"lf\nhere", "\"lf\nhere\""},
        {"tab\there", "tab\there"},
        {"\xE2\x82\xAC 5", "\xE2\x82\xAC 5"},
        {"sixteen bytes ok, then a comma", "\"sixteen bytes ok, then a comma\""},
        {"a long cell of more than sixteen bytes with \"quotes\" late",
         "\"a long cell of more than sixteen bytes with \"\"quotes\"\" late\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(csv_bytes({}, {{c.cell}}),
                  std::string("\xEF\xBB\xBFsep=,\n") + c.written + "\r\n");
    }
}

// A row with one cell to quote quotes that cell alone, wherever it stands.
TEST(CsvWriter, QuotesEachCellOnItsOwn) {
    EXPECT_EQ(csv_bytes({}, {{"plain", "a,b", "more plain text here", "x\"y", ""}}),
              "\xEF\xBB\xBFsep=,\nplain,\"a,b\",more plain text here,\"x\"\"y\",\r\n");
}

// Rows are neither padded nor cut to the header's three cells. Two empty cells still need the
// comma between them, so that row is written as ",\r\n".
TEST(CsvWriter, KeepsEachRowsOwnWidth) {
    EXPECT_EQ(csv_bytes({{"A", "B", "C"}}, {{"1"}, {"1", "2", "3", "4"}, {"", ""}}),
              "\xEF\xBB\xBFsep=,\nA,B,C\r\n1\r\n1,2,3,4\r\n,\r\n");
}

// Rows larger than the writer's buffer, and many rows that fill it several times over, come
// out whole and in order.
TEST(CsvWriter, HandsOverLargeOutputsWhole) {
    TableRows rows;
    std::string expected = "\xEF\xBB\xBFsep=,\n";
    for (int i = 0; i < 100000; ++i) {
        const std::string cell = "row " + std::to_string(i);
        // The second cell starts with a quote, so it is written with three in front: the opening
        // one and the doubled one.
        rows.add_row({cell, "\"" + cell});
        expected += cell + ",\"\"\"" + cell + "\"\r\n";
    }
    // This one cell is 3 MiB, more than all the rows before it together, which take about 2.5 MB.
    const std::string big(3 << 20, 'x');
    rows.add_row({big, "a,b"});
    expected += big + ",\"a,b\"\r\n";
    std::vector<std::size_t> pieces;
    std::string written;
    CsvWriter writer([&](std::string_view bytes) {
        pieces.push_back(bytes.size());
        written.append(bytes);
    });
    writer.write_preamble();
    for (const RowView row : rows) {
        writer.write_row(row);
    }
    // The writer keeps the last bytes in its buffer, so whoever uses it has to call flush() or the
    // end of the output is lost.
    EXPECT_LT(written.size(), expected.size()) << "nothing is held back before the flush";
    writer.flush();
    EXPECT_EQ(written, expected);
    // Only the pieces around the row larger than the buffer may be small.
    EXPECT_GT(pieces.size(), 3u);
    // Each piece but the last two must hold at least 512 KiB, which shows that rows are gathered
    // and not handed over one by one. Writing i + 2 on the left avoids subtracting from an
    // unsigned size.
    for (std::size_t i = 0; i + 2 < pieces.size(); ++i) {
        EXPECT_GE(pieces[i], std::size_t{1} << 19) << "piece " << i << " is small";
    }
}

// The streamed merge of several exports gives the bytes that merging them whole and
// writing the merge gives.
TEST(MergingCsvWriter, WritesWhatTheMergeWouldWrite) {
    using Export = Table;  // the rows the reader keeps, the header row first
    // The runs cover an export with just a header before the first data, exports with no rows at
    // all, runs without any data, and a header-only export between two that have data.
    const std::vector<std::vector<Export>> runs = {
        {Export{{"Only header"}}, Export{}, Export{{"A", "B"}, {"1", "2"}, {"3"}},
         Export{{"X"}, {"4,5"}}},
        {Export{{"A"}}, Export{{"B"}}},
        {Export{}},
        {Export{{"H"}, {"1"}}, Export{{"H2"}}, Export{{"H3"}, {"2", "x\"y"}}},
    };
    for (std::size_t r = 0; r < runs.size(); ++r) {
        SCOPED_TRACE(r);
        FamilyMerge whole;
        std::string streamed;
        CsvWriter csv([&](std::string_view bytes) { streamed.append(bytes); });
        MergingCsvWriter merge(csv);
        for (const Export& kept : runs[r]) {
            // This marks the boundary between exports: the next row is a header, not data. Without
            // it the header "X" of the first run would be written as a data row.
            merge.start_export();
            const TableRows rows = rows_of(kept);
            for (const RowView row : rows) {
                merge.row(row);
            }
            TableResult result;
            // An export without rows has no header to split off, so the result stays as it was
            // created.
            if (!kept.empty()) {
                result.kind = TableResult::Kind::table;
                result.header = rows_of({kept.front()});
                result.rows = rows_of(Table(kept.begin() + 1, kept.end()));
            }
            whole.add(std::move(result));
        }
        // The bytes still held in the buffer must reach the string before it is compared.
        csv.flush();
        EXPECT_EQ(merge.has_rows(), whole.has_rows());
        std::ostringstream expected;
        // A family without data rows gives no bytes at all, not even the mark and the separator
        // line, so the expected text stays empty.
        if (whole.has_rows()) {
            write_csv(expected, whole.header(), whole.rows());
        }
        EXPECT_EQ(streamed, expected.str());
    }
}

using CsvFile = ScratchFolder;

TEST_F(CsvFile, ReplacesAnOlderLongerFileWhole) {
    const auto path = dir_ / csv_file_name("outward");
    EXPECT_EQ(path.filename(), "ewaybill_outward.csv");
    // The temporary stream closes at the end of this statement, so the old file is complete before
    // it is replaced. Its 1000 bytes would show after the new ones if the file were overwritten in
    // place.
    std::ofstream(path) << std::string(1000, 'z');
    // front() gives a view into a temporary table, which lives until the call has returned.
    write_csv_file(path, TableRows{{"A"}}.front(), TableRows{{"1"}});
    EXPECT_EQ(read(path), "\xEF\xBB\xBFsep=,\nA\r\n1\r\n");
    // The folder holds the target alone, so nothing used while writing is left behind.
    EXPECT_EQ(names(), (std::vector<std::string>{"ewaybill_outward.csv"}));
}

TEST_F(CsvFile, FailureReachesTheCallerAndLeavesNoTemporaryFile) {
    // A folder in the way of the target cannot be replaced by a file.
    const auto path = dir_ / "ewaybill_inward.csv";
    std::filesystem::create_directories(path);
    // With a file inside, the folder is not empty, and the check below shows that its content
    // survives the failed write.
    std::ofstream(path / "keep") << "old";
    EXPECT_THROW(write_csv_file(path, TableRows{{"A"}}.front(), TableRows{{"1"}}),
                 std::runtime_error);
    EXPECT_EQ(read(path / "keep"), "old");
    EXPECT_EQ(names(), (std::vector<std::string>{"ewaybill_inward.csv"}));
}

// The writer does not create the missing folder; it throws, and the message must contain the full
// path of the target.
TEST_F(CsvFile, MissingFolderIsAnErrorNamingThePath) {
    const auto path = dir_ / "absent" / "ewaybill_others.csv";
    try {
        write_csv_file(path, TableRows{{"A"}}.front(), TableRows{{"1"}});
        // FAIL() returns from the test and throws nothing, so the handler below sees just the
        // writer's own error.
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
    }
}

}  // namespace
}  // namespace harvest
