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

}  // namespace
