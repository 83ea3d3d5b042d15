// A damaged row value is refused and leaves nothing half-read behind.
#include <gtest/gtest.h>

#include "store/cell_encoding.h"
#include "store/store_error.h"
#include "store_scratch.h"

namespace {

TEST(StoreEncoding, ADamagedRowIsRefusedWhole) {
    const char* const damaged[] = {
        "",                          // no count
        "x",                         // no number
        "1",                         // count without its colon
        "1:",                        // a cell missing
        "1:5:ab",                    // a cell shorter than its length
        "2:1:a5:xy",                 // the second cell short, after a whole first one
        "2:1:a",                     // the second cell missing, after a whole first one
        "1:1:ab",                    // bytes left over
        "-1:",                       // not a count
        "99999999999999999999999:",  // a count out of range
    };
    for (const char* value : damaged) {
        SCOPED_TRACE(value);
        harvest::TableRows rows = to_rows({{"kept"}});
        EXPECT_THROW(store::decode_cells(QByteArray(value), rows), store::StoreError);
        // The next row read is whole, with nothing of the damaged one in it.
        store::decode_cells(store::encode_cells(to_rows({{"a", "b"}}).front()), rows);
        EXPECT_EQ(to_cells(rows), (Cells{{"kept"}, {"a", "b"}}));
    }
}

TEST(StoreEncoding, ABlockIsItsRowsOneAfterAnother) {
    const Cells cells = {{"a", "b"}, {}, {"", "1:x"}, {"last"}};
    const harvest::TableRows rows = to_rows(cells);
    QByteArray block;
    for (const harvest::RowView row : rows) {
        store::append_cells(block, row);
    }
    harvest::TableRows back = to_rows({{"kept"}});
    store::decode_rows(block, back);
    Cells expected = cells;
    expected.insert(expected.begin(), {"kept"});
    EXPECT_EQ(to_cells(back), expected);
}

TEST(StoreEncoding, ADamagedBlockIsRefusedAndKeepsOnlyWholeRows) {
    struct Case {
        const char* block;
        Cells kept;  // the rows read before the damage
    };
    const Case cases[] = {
        {"", {}},                         // no row at all
        {"1:1:a1:", {{"a"}}},             // the second row cut short
        {"1:1:a2:1:b", {{"a"}}},          // the second row's last cell missing
        {"1:1:a1:1:bx", {{"a"}, {"b"}}},  // bytes after the last row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        harvest::TableRows rows;
        EXPECT_THROW(store::decode_rows(QByteArray(c.block), rows), store::StoreError);
        EXPECT_EQ(to_cells(rows), c.kept);
    }
}

}  // namespace
