#include <gtest/gtest.h>

#include <string>

#include "harvest/table/table_rows.h"
#include "harvest_table_text.h"

namespace harvest {
namespace {

// A cell written in pieces and ended with part of its text keeps just that part; the open
// row is not a row until it ends, and dropping it leaves the rows before it alone.
TEST(TableRows, BuildsCellsInPlace) {
    TableRows rows;
    rows.start_cell();
    rows.append_to_cell("  ab");
    rows.append_to_cell("c  ");
    const auto cell = rows.open_cell();
    EXPECT_EQ(std::string(cell.data(), cell.size()), "  abc  ");
    rows.end_cell(2, 3);
    rows.start_cell();
    rows.append_to_cell("never ended");
    rows.start_cell();  // drops the text of a cell that was not ended
    rows.end_cell(0, 0);
    EXPECT_EQ(rows.open_row_size(), 2u);
    EXPECT_EQ(rows.last_open_row_cell(), "");
    EXPECT_TRUE(rows.empty());
    rows.end_row();
    rows.start_cell();
    rows.append_to_cell("dropped");
    rows.end_cell(0, 7);
    rows.drop_open_row();
    rows.add_row({"x", "", "y"});
    EXPECT_EQ(cells_of(rows), (Table{{"abc", ""}, {"x", "", "y"}}));
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.text_bytes(), 5u);
}

// Rows far beyond one block, cells larger than a block, and rows cut by a block's end all
// come back whole and in order.
TEST(TableRows, GrowsOverManyBlocks) {
    TableRows rows;
    Table expected;
    std::size_t text = 0;
    for (int i = 0; i < 30000; ++i) {
        Cells cells{std::to_string(i), std::string(i % 3001 == 0 ? 3 << 19 : i % 40, 'z'), "e"};
        for (const auto& cell : cells) {
            rows.start_cell();
            // In two pieces, so that a block may fill up in the middle of a cell.
            rows.append_to_cell(std::string_view(cell).substr(0, cell.size() / 2));
            rows.append_to_cell(std::string_view(cell).substr(cell.size() / 2));
            rows.end_cell(0, cell.size());
            text += cell.size();
        }
        rows.end_row();
        expected.push_back(cells);
    }
    EXPECT_EQ(rows.size(), expected.size());
    EXPECT_EQ(rows.text_bytes(), text);
    EXPECT_TRUE(cells_of(rows) == expected);
    EXPECT_EQ(cells_of(rows[29999]), expected[29999]);
    EXPECT_THROW(rows[30000], std::out_of_range);
}

TEST(TableRows, TakesRowsOffTheFrontAndAppendsWholeTables) {
    TableRows first{{"h"}, {"1"}, {"2"}};
    first.pop_front();
    TableRows second{{"h2"}, {"3", "4"}};
    second.pop_front();
    TableRows only_header{{"h3"}};
    only_header.pop_front();
    first.append(std::move(only_header));
    first.append(std::move(second));
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(cells_of(first), (Table{{"1"}, {"2"}, {"3", "4"}}));
    EXPECT_EQ(cells_of(first.front()), (Cells{"1"}));
    EXPECT_EQ(cells_of(first[2]), (Cells{"3", "4"}));
    EXPECT_EQ(first.text_bytes(), 4u);
    // More rows after an append go after the appended ones.
    first.add_row({"5"});
    EXPECT_EQ(cells_of(first), (Table{{"1"}, {"2"}, {"3", "4"}, {"5"}}));
    while (!first.empty()) {
        first.pop_front();
    }
    EXPECT_TRUE(cells_of(first).empty());
    first.add_row({"6"});
    EXPECT_EQ(cells_of(first), (Table{{"6"}}));
}

TEST(TableRows, ClearKeepsTheStorageUsable) {
    TableRows rows;
    for (int i = 0; i < 5000; ++i) {
        rows.add_row({std::string(100, 'a')});
    }
    rows.clear();
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(rows.begin(), rows.end());
    rows.add_row({"a", "b"});
    EXPECT_EQ(cells_of(rows), (Table{{"a", "b"}}));
    EXPECT_EQ(rows.text_bytes(), 2u);
}

// A chunk's few rows are kept for the whole harvest: once shrunk they hold about their text,
// not a first block, and stay the same rows, ready for more.
TEST(TableRows, ShrinkKeepsTheRowsInWhatTheyUse) {
    const struct {
        const char* name;
        int rows_before, taken_off_the_front;
        std::size_t most_bytes;
    } cases[] = {{"no rows", 0, 0, 64},
                 {"one row", 1, 0, 256},
                 {"a row taken off the front", 3, 1, 512},
                 {"many blocks", 2000, 0, 2 * 1024 * 1024}};
    for (const auto& c : cases) {
        TableRows rows;
        Table expected;
        for (int i = 0; i < c.rows_before; ++i) {
            const std::string cell = "3410" + std::to_string(i);
            rows.add_row({cell, "09/04/2024", "Trader, \"A\""});
            expected.push_back({cell, "09/04/2024", "Trader, \"A\""});
        }
        for (int i = 0; i < c.taken_off_the_front; ++i) {
            rows.pop_front();
            expected.erase(expected.begin());
        }
        rows.shrink_to_fit();
        EXPECT_EQ(cells_of(rows), expected) << c.name;
        EXPECT_LE(rows.reserved_bytes(), c.most_bytes) << c.name;
        rows.add_row({"after", ""});
        expected.push_back({"after", ""});
        EXPECT_EQ(cells_of(rows), expected) << c.name;
    }
}

TEST(TableRows, ComparesRowsByTheirCells) {
    const TableRows a{{"1", "2"}, {""}};
    const TableRows b{{"1", "2"}, {""}};
    const TableRows c{{"1", "2"}, {}};
    const TableRows d{{"12"}, {""}};
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_FALSE(a == d);
    EXPECT_EQ(a.front().text(), "12");
    EXPECT_TRUE(RowView{}.empty());
    EXPECT_EQ(RowView{}.text(), "");
}

}  // namespace
}  // namespace harvest
