/*
 * Checks how one family's chunk answers, whose headers may differ, come out under a single merged
 * set of columns in the CSV, in the mapped rows and in the workbook, and how a change of columns
 * is reported. Literal chunks become TableResults and go into a ChunkAnswers store under family 0,
 * with consecutive days of April as their dates. The store is then handed to the writers or to the
 * column change functions, so it has to be answered before it is written or compared. The CSV
 * tests compare the whole file text, preamble included.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "harvest/chunk_answers.h"
#include "harvest/column_change.h"
#include "harvest/family_columns.h"
#include "harvest/family_files.h"
#include "harvest/mapped_row.h"
#include "harvest/merged_rows.h"
#include "harvest/output/workbook_writer.h"
#include "harvest_scratch_folder.h"
#include "harvest_table_text.h"

namespace harvest {
namespace {

// One chunk's answer: its header and data rows; no header at all stands for a quiet chunk.
struct Chunk {
    Cells header;
    Table rows;
};

TableResult result_of(const Chunk& chunk) {
    // Both parts must be empty for a quiet chunk; a header without rows still becomes a table,
    // which is how the header-only cases are made.
    if (chunk.header.empty() && chunk.rows.empty()) {
        return TableResult::no_record();
    }
    TableResult result{TableResult::Kind::table, {}, rows_of(chunk.rows)};
    result.header = rows_of({chunk.header});
    return result;
}

// Gives chunk i the single day i + 1 of April 2024, so index 3 is 04/04/2024 and index 9 is
// 10/04/2024. The padding zero stops at index 9, and n must stay within 30 to name real dates.
std::vector<DateChunk> date_chunks(std::size_t n) {
    std::vector<DateChunk> chunks;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string day = (i < 9 ? "0" : "") + std::to_string(i + 1) + "/04/2024";
        chunks.push_back({day, day});
    }
    return chunks;
}

ChunkAnswers store_of(const std::vector<Chunk>& chunks) {
    ChunkAnswers store({"outward"}, date_chunks(chunks.size()));
    for (std::size_t c = 0; c < chunks.size(); ++c) {
        // The pair is the family index, then the chunk index; outward is the only family here.
        store.answer({0, c}, result_of(chunks[c]));
    }
    return store;
}

// A UTF-8 byte order mark and the separator line that Excel reads. This line ends in a bare line
// feed, while the header and rows after it end in carriage return and line feed.
const std::string kStart = "\xEF\xBB\xBFsep=,\n";

struct ColumnsCase {
    const char* name;
    std::vector<Chunk> chunks;
    std::string csv;  // after the preamble
};

class FamilyCsv : public ScratchFolder {
  protected:
    // Calls within one test write to the same path, so each result replaces the one before.
    std::string csv_of(const ChunkAnswers& store) {
        const auto path = dir_ / "ewaybill_outward.csv";
        write_family_csv(store, 0, path);
        return read(path);
    }
};

TEST_F(FamilyCsv, PutsEveryCellUnderItsOwnColumn) {
    // A new column goes in beside its neighbours: A,B followed by A,X,B turns the row 1,2 into
    // 1,,2. A row that fills its own header is padded to the full width, so c,5 under N,Value
    // becomes c,5,, in four columns. A row shorter than its header ends at its last cell, and
    // cells past its header follow the last merged column, as e does in 1,2,,e. Repeated names
    // match by occurrence, first with first and second with second.
    const ColumnsCase cases[] = {
        {"same header in every chunk: today's bytes",
         {{{"A", "B"}, {{"1", "2"}, {"3"}}}, {{"A", "B"}, {{"4", "5", "6"}}}},
         "A,B\r\n1,2\r\n3\r\n4,5,6\r\n"},
        {"inserted",
         {{{"A", "B"}, {{"1", "2"}}}, {{"A", "X", "B"}, {{"3", "x", "4"}}}},
         "A,X,B\r\n1,,2\r\n3,x,4\r\n"},
        {"removed",
         {{{"A", "B", "C"}, {{"1", "2", "3"}}}, {{"A", "C"}, {{"4", "6"}}}},
         "A,B,C\r\n1,2,3\r\n4,,6\r\n"},
        {"moved",
         {{{"A", "B", "C"}, {{"1", "2", "3"}}}, {{"C", "A", "B"}, {{"6", "4", "5"}}}},
         "A,B,C\r\n1,2,3\r\n4,5,6\r\n"},
        {"the second of a repeated name matches the second",
         {{{"N", "Value", "Value"}, {{"a", "1", "2"}}},
          {{"N", "Value", "Tax", "Value"}, {{"b", "3", "t", "4"}}},
          {{"N", "Value"}, {{"c", "5"}}}},
         "N,Value,Tax,Value\r\na,1,,2\r\nb,3,t,4\r\nc,5,,\r\n"},
        {"a header-only chunk between changes nothing",
         {{{"A", "B"}, {{"1", "2"}}}, {{"A", "X", "B"}, {}}, {{"A", "B"}, {{"3", "4"}}}},
         "A,B\r\n1,2\r\n3,4\r\n"},
        {"quiet and header-only chunks first",
         {{}, {{"X", "A"}, {}}, {{"A", "B"}, {{"1", "2"}}}, {{"A", "B", "C"}, {{"3", "4", "5"}}}},
         "A,B,C\r\n1,2,\r\n3,4,5\r\n"},
        {"a new first column goes first",
         {{{"A", "B"}, {{"1", "2"}}}, {{"X", "Y", "A", "B"}, {{"x", "y", "3", "4"}}}},
         "X,Y,A,B\r\n,,1,2\r\nx,y,3,4\r\n"},
        {"cells beyond a row's header stay at its end",
         {{{"A", "B"}, {{"1", "2", "e"}}}, {{"A", "B", "X"}, {{"3", "4", "x", "f"}}}},
         "A,B,X\r\n1,2,,e\r\n3,4,x,f\r\n"},
        {"a short row ends at its last cell",
         {{{"A", "B", "C"}, {{"1"}, {"1", "2"}}}, {{"A", "X", "B", "C"}, {{"3", "x", "4", "5"}}}},
         "A,X,B,C\r\n1\r\n1,,2\r\n3,x,4,5\r\n"},
        {"a new column and one gone at once, quoting kept",
         {{{"A", "B"}, {{"1,5", "2"}}}, {{"A", "\"Q\""}, {{"3", "q,\"r\""}}}},
         "A,\"\"\"Q\"\"\",B\r\n\"1,5\",,2\r\n3,\"q,\"\"r\"\"\",\r\n"},
    };
    for (const ColumnsCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(csv_of(store_of(c.chunks)), kStart + c.csv);
    }
}

// The rows of a chunk under other columns are read where the chunk keeps them, not copied.
TEST(MergedRows, ReadsTheCellsInPlace) {
    // The merged columns are X,A, so the first chunk's only cell moves from index 0 to index 1 and
    // its index 0 reads as empty.
    const ChunkAnswers store = store_of({{{"A"}, {{"1"}}}, {{"X", "A"}, {{"x", "2"}}}});
    const auto parts = store.row_parts(0);
    const auto headers = store.part_headers(0);
    const FamilyColumns columns = merge_columns(headers);
    ASSERT_FALSE(columns.uniform());
    Table rows;
    for (const MappedRow row : MergedRows(parts, columns)) {
        rows.emplace_back(row.begin(), row.end());
    }
    EXPECT_EQ(rows, (Table{{"", "1"}, {"x", "2"}}));
    const MappedRow first = *MergedRows(parts, columns).begin();
    // Equal addresses, not merely equal text, show that the mapped cell is the stored one.
    EXPECT_EQ(first.cell(1).data(), parts[0]->front()[0].data());
}

// A partial file is written as the whole file is, from the chunks stored so far.
TEST_F(FamilyCsv, ThePartialFileOfAStoreWithAGapFollowsTheSameColumns) {
    // Chunk 1 fails and gives no rows, yet X from chunk 2 still opens a gap in the row of chunk 0:
    // the columns come from the chunks on both sides of the hole.
    ChunkAnswers store({"outward"}, date_chunks(3));
    store.answer({0, 0}, result_of({{"A", "B"}, {{"1", "2"}}}));
    store.answer({0, 1}, TableResult::failed());
    store.answer({0, 2}, result_of({{"A", "X", "B"}, {{"3", "x", "4"}}}));
    EXPECT_EQ(csv_of(store), kStart + "A,X,B\r\n1,,2\r\n3,x,4\r\n");
}

// A cell cut to Excel's limit names where it went: the workbook puts the cells in the CSV's
// columns.
TEST_F(FamilyCsv, TheWorkbookHasTheCsvColumns) {
    // Excel holds at most 32,767 characters in a cell, so 40,000 is over the limit.
    const std::string long_cell(40000, 'n');
    const ChunkAnswers store = store_of({{{"A", "B"}, {{"1", long_cell}}},
                                         {{"A", "X", "B"}, {{"2", long_cell, "3"}}},
                                         {{"X", "B"}, {{long_cell, "4"}}}});
    const auto refused = write_family_workbook(store, 0, dir_ / "ewaybill_outward.xlsx");
    std::vector<std::string> references;
    for (const RefusedCell& cell : refused) {
        references.push_back(cell.reference());
    }
    // The header takes row 1 and the merged columns are A,X,B. The long B of the first chunk is
    // therefore C2, and the long X of the next two chunks is B3 and B4; by their own headers these
    // would have been B2, B3 and A4.
    EXPECT_EQ(references, (std::vector<std::string>{"C2", "B3", "B4"}));
}

struct ChangeCase {
    const char* name;
    Cells before;
    Cells after;
    ColumnChange change;
};

TEST(ColumnChange, NamesTheColumnsAddedAndMissing) {
    // The expected change lists added names first, then missing ones. Added names keep the order
    // of the new header and missing names that of the old one, as Y,X and B,C show. A mere move
    // counts as no change, and a second Value counts as added because names are matched by
    // occurrence.
    const ChangeCase cases[] = {
        {"same", {"A", "B"}, {"A", "B"}, {}},
        {"moved only", {"A", "B", "C"}, {"C", "A", "B"}, {}},
        {"inserted", {"A", "B"}, {"A", "X", "B"}, {{"X"}, {}}},
        {"removed", {"A", "B", "C"}, {"A", "C"}, {{}, {"B"}}},
        {"a second of a repeated name", {"Value"}, {"Value", "Value"}, {{"Value"}, {}}},
        {"both", {"A", "B", "C"}, {"Y", "A", "X"}, {{"Y", "X"}, {"B", "C"}}},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TableRows before = rows_of({c.before});
        const TableRows after = rows_of({c.after});
        EXPECT_EQ(column_change(before.front(), after.front()), c.change);
    }
}

TEST(ColumnChange, RecordsOnlyThePartsThatApply) {
    const DateChunk chunk{"06/04/2024", "10/04/2024"};
    EXPECT_EQ(column_change_text("outward", chunk, {{"Ship-To GSTIN"}, {}}),
              "Report columns changed in outward from 06/04/2024 to 10/04/2024: added "
              "\"Ship-To GSTIN\"");
    EXPECT_EQ(column_change_text("inward", chunk, {{}, {"A", "B"}}),
              "Report columns changed in inward from 06/04/2024 to 10/04/2024: missing \"A\", "
              "\"B\"");
    EXPECT_EQ(column_change_text("others", chunk, {{"X"}, {"B"}}),
              "Report columns changed in others from 06/04/2024 to 10/04/2024: added \"X\"; "
              "missing \"B\"");
}

// One record for the chunk where the columns change, compared with the chunk before it that
// has rows; a chunk fetched late (a retry) is compared with a later one when none before has rows.
TEST(ColumnChange, ComparesAStoredChunkWithItsNearestChunkWithRows) {
    // The chunks are answered in the order 1, 2, 3, 4, 0, so that chunk 0 plays the late retry.
    ChunkAnswers store({"outward"}, date_chunks(5));
    const auto record = [&](std::size_t chunk, const Chunk& answer) {
        // The answer must be stored first, because the record is worked out from the store.
        store.answer({0, chunk}, result_of(answer));
        return column_change_record(store, {0, chunk});
    };
    EXPECT_EQ(record(1, {{"A", "B"}, {{"1", "2"}}}), std::nullopt);
    EXPECT_EQ(record(2, {{"A", "X", "B"}, {}}), std::nullopt);  // header only
    // Chunk 2 has a header but no rows, so chunk 3 is compared with chunk 1 and X is reported
    // here, once.
    EXPECT_EQ(record(3, {{"A", "X", "B"}, {{"3", "x", "4"}}}),
              "Report columns changed in outward from 04/04/2024 to 04/04/2024: added \"X\"");
    EXPECT_EQ(record(4, {{"A", "X", "B"}, {{"5", "y", "6"}}}), std::nullopt);
    // Nothing comes before chunk 0, so it is compared with chunk 1, whose header is A,B. Only B is
    // missing; against chunk 3 or 4, X would be missing too.
    EXPECT_EQ(record(0, {{"A"}, {{"0"}}}),
              "Report columns changed in outward from 01/04/2024 to 01/04/2024: missing \"B\"");
}

}  // namespace
}  // namespace harvest
