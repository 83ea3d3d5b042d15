// What is recorded comes back exactly, newest fetch first.
#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "store/record_store.h"
#include "store/store_error.h"
#include "store_scratch.h"

namespace {

using Kind = harvest::TableResult::Kind;
using namespace std::chrono;

// The chunks here cover these five days unless a test builds its own key.
constexpr year_month_day kFirst{year{2025}, April, day{1}};
constexpr year_month_day kLast{year{2025}, April, day{5}};

store::ChunkKey chunk(const std::string& family, const std::string& account = "GSTUSER01") {
    return {account, family, kFirst, kLast};
}

// Hours are counted from midnight UTC on 25 April 2025, twenty days after the chunk's last day.
sys_seconds at(int hour) {
    return sys_days{kLast} + days{20} + hours{hour};
}

// name also serves as the chunk's family, so names must differ: two cases with one name would
// share a chunk, and latest would answer only the later one.
struct RoundTrip {
    const char* name;
    Kind kind;
    Cells header;
    Cells rows;
};

using StoreRecord = StoreBackends;

// Rows enough for several stored blocks, one of them a row larger than a block on its own.
Cells many_rows() {
    Cells rows;
    // The middle cell's length goes from 0 to 96 and starts again, so row 96 has 96 characters and
    // row 97 none.
    for (int i = 0; i < 5000; ++i) {
        rows.push_back({std::to_string(i), std::string(static_cast<std::size_t>(i % 97), 'x'), ""});
    }
    // Row 2500 gets a fourth cell, which also makes it longer than the three-cell header. With
    // rows before and after it, the test sees whether the order holds around the oversized block.
    rows[2500].push_back(std::string(200000, 'y'));
    return rows;
}

TEST_P(StoreRecord, EveryAnswerComesBackCellForCell) {
    // "header of no cells" is a header row that exists but is empty, while "empty answer" has no
    // header row at all; the two must not come back alike. "ragged rows" has rows shorter and
    // longer than the header and one of no cells, so rows may not be padded or cut to the header's
    // width.
    const std::vector<RoundTrip> cases = {
        {"many rows", Kind::table, {{"N", "X", "E"}}, many_rows()},
        {"plain table", Kind::table, {{"EWB No.", "Date"}}, {{"331234567890", "01/04/2025"}}},
        {"commas and quotes",
         Kind::table,
         {{"a,b", "\"quoted\""}},
         {{"x, \"y\"", "'single'", "\"\""}}},
        {"line breaks", Kind::table, {{"Doc\r\nNo"}}, {{"one\r\ntwo", "\n", "\r", "a\n\nb"}}},
        {"empty cells", Kind::table, {{"", "B", ""}}, {{"", "", ""}, {"x", "", ""}}},
        {"ragged rows", Kind::table, {{"A", "B"}}, {{"a"}, {"a", "b", "c"}, {}, {"", "b"}}},
        {"unicode", Kind::table, {{"नाम"}}, {{"₹ 1,00,000", "日本語", "Ünïcödé"}}},
        {"digits and colons", Kind::table, {{"2:ab"}}, {{"3:abc", "10:", ":", "0:"}}},
        {"header without rows", Kind::table, {{"EWB No.", "Date"}}, {}},
        {"header of no cells", Kind::table, {{}}, {{"a"}}},
        {"empty answer", Kind::empty, {}, {}},
        {"no record", Kind::no_record, {}, {}},
    };
    {
        // This store is closed at the end of the block, before the next one opens the same record.
        store::RecordStore store(location_);
        for (const RoundTrip& c : cases) {
            store.record_chunk(chunk(c.name), at(0), answer(c.kind, c.header, c.rows));
        }
    }
    store::RecordStore store(location_);  // read from the file, not from what one connection kept
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        const auto record = store.latest(chunk(c.name));
        // ASSERT and not EXPECT, because the lines below read through the optional.
        ASSERT_TRUE(record.has_value());
        EXPECT_TRUE(stamped(record->fetched_at, at(0)));
        EXPECT_EQ(record->answer.kind, c.kind);
        EXPECT_EQ(to_cells(record->answer.header), c.header);
        EXPECT_EQ(to_cells(record->answer.rows), c.rows);
    }
    if (GetParam() == Backend::sqlite) {
        EXPECT_EQ(raw("PRAGMA integrity_check"), "ok");
    }
}

TEST_P(StoreRecord, LatestAndPreviousFollowTheCommits) {
    store::RecordStore store(location_);
    // A chunk with nothing recorded is an empty optional, not an exception. previous is empty in
    // the same way while there is only one fetch.
    EXPECT_FALSE(store.latest(chunk("outward")).has_value());

    store.record_chunk(chunk("outward"), at(1), answer(Kind::table, {{"H"}}, {{"first"}}));
    EXPECT_FALSE(store.previous(chunk("outward")).has_value());

    store.record_chunk(chunk("outward"), at(2), answer(Kind::table, {{"H"}}, {{"second"}}));
    // This third fetch makes the second one the previous. It has no rows, so latest must answer an
    // empty kind and not the last table seen.
    store.record_chunk(chunk("outward"), at(3), answer(Kind::empty, {}, {}));
    // The same days of another family and of another account are other chunks.
    store.record_chunk(chunk("inward"), at(4), answer(Kind::no_record, {}, {}));
    store.record_chunk(chunk("outward", "GSTUSER02"), at(5), answer(Kind::empty, {}, {}));

    const auto latest = store.latest(chunk("outward"));
    const auto previous = store.previous(chunk("outward"));
    ASSERT_TRUE(latest && previous);
    EXPECT_TRUE(stamped(latest->fetched_at, at(3)));
    EXPECT_EQ(latest->answer.kind, Kind::empty);
    EXPECT_TRUE(stamped(previous->fetched_at, at(2)));
    EXPECT_EQ(to_cells(previous->answer.rows), (Cells{{"second"}}));

    // A fetch stamped less than a minute before the newest, by a clock a little behind, is
    // the latest all the same: it was committed last.
    store.record_chunk(chunk("inward"), at(4) - seconds{59},
                       answer(Kind::table, {{"H"}}, {{"late"}}));
    EXPECT_EQ(to_cells(store.latest(chunk("inward"))->answer.rows), (Cells{{"late"}}));
    // The previous fetch carries the later stamp, at(4) against 59 seconds before it. Ordering by
    // fetched_at would swap the two.
    EXPECT_EQ(store.previous(chunk("inward"))->answer.kind, Kind::no_record);
}

// On SQLite the machine's clock stamps a fetch; one over a minute behind the chunk's newest is
// refused, and the record stays as it was.
TEST_F(StoreScratch, AStampOverAMinuteBeforeTheNewestIsRefused) {
    // behind is subtracted from the newest stamp, so a negative value puts the new fetch ahead of
    // it.
    struct Case {
        const char* name;
        seconds behind;
        bool refused;
    };
    // The limit itself is still accepted: 60 seconds behind is recorded, 61 is refused.
    const Case cases[] = {
        {"a minute behind", seconds{60}, false},
        {"a minute and a second behind", seconds{61}, true},
        {"ten minutes behind", minutes{10}, true},
        {"ahead", -minutes{10}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case on a new record. The store of the case before went out of scope at the
        // end of its turn, so the file is no longer open.
        std::filesystem::remove(path_);
        store::RecordStore store(path_);
        store.record_chunk(chunk("outward"), at(1), answer(Kind::table, {{"H"}}, {{"first"}}));
        // For 61 seconds behind 01:00:00 this is 00:58:59; for ten minutes ahead it is 01:10:00.
        const auto stamp = at(1) - c.behind;
        const auto late = answer(Kind::table, {{"H"}}, {{"late"}});
        if (c.refused) {
            try {
                store.record_chunk(chunk("outward"), stamp, late);
                ADD_FAILURE() << "not refused";
            } catch (const store::StaleStamp& refused) {
                // The exception carries both times, the one refused and the one it was measured
                // against, so a caller can tell how far apart they are.
                EXPECT_EQ(refused.stamp, stamp);
                EXPECT_EQ(refused.newest, at(1));
            }
        } else {
            store.record_chunk(chunk("outward"), stamp, late);
        }
        EXPECT_EQ(to_cells(store.latest(chunk("outward"))->answer.rows),
                  c.refused ? Cells{{"first"}} : Cells{{"late"}});
        // A refused fetch leaves only the first in the list; an accepted one stands beside it.
        EXPECT_EQ(store.list().size(), c.refused ? 1u : 2u);
    }
}

TEST_P(StoreRecord, OnlyTheTwoNewestFetchesOfAChunkAreKept) {
    store::RecordStore store(location_);
    // Four fetches are committed for one chunk. After the third the first is dropped, after the
    // fourth the second, which leaves those of hours 3 and 4.
    for (int hour = 1; hour <= 4; ++hour) {
        store.record_chunk(chunk("outward"), at(hour),
                           answer(Kind::table, {{"H"}}, {{std::to_string(hour)}, {"x"}}));
    }
    const auto fetches = store.list();
    ASSERT_EQ(fetches.size(), 2u);
    // Within a chunk the list runs from the older fetch to the newer, the reverse of asking latest
    // and then previous.
    EXPECT_TRUE(stamped(fetches[0].fetched_at, at(3)));
    EXPECT_TRUE(stamped(fetches[1].fetched_at, at(4)));
    EXPECT_EQ(store.latest(chunk("outward"))->answer.rows.size(), 2u);
    EXPECT_EQ(to_cells(store.previous(chunk("outward"))->answer.rows), (Cells{{"3"}, {"x"}}));
    // The rows of the two dropped fetches went with them.
    EXPECT_EQ(raw("SELECT count(DISTINCT fetch_id) FROM fetch_blocks"), "2");
}

TEST_P(StoreRecord, ListSummarisesEveryFetch) {
    store::RecordStore store(location_);
    // Covers the days right after kFirst to kLast and is recorded first, so the list's order can't
    // be mistaken for the order of recording.
    const store::ChunkKey later{"GSTUSER01", "outward", year_month_day{year{2025}, April, day{6}},
                                year_month_day{year{2025}, April, day{10}}};
    store.record_chunk(later, at(1), answer(Kind::table, {{"H"}}, {{"a"}, {"b"}, {"c"}}));
    store.record_chunk(chunk("outward"), at(2), answer(Kind::table, {{"H"}}, {{"a"}}));
    store.record_chunk(chunk("inward"), at(3), answer(Kind::no_record, {}, {}));

    const auto fetches = store.list();
    ASSERT_EQ(fetches.size(), 3u);
    // The list goes by family and then by first day: inward, outward from 1 April, outward from 6
    // April. They were recorded the other way round.
    EXPECT_EQ(fetches[0].chunk.family, "inward");
    EXPECT_EQ(fetches[0].kind, Kind::no_record);
    EXPECT_EQ(fetches[0].row_count, 0u);
    EXPECT_EQ(fetches[1].chunk.first_day, kFirst);
    EXPECT_EQ(fetches[1].chunk.last_day, kLast);
    EXPECT_EQ(fetches[1].row_count, 1u);
    EXPECT_EQ(fetches[2].chunk.first_day, later.first_day);
    EXPECT_EQ(fetches[2].chunk.account, "GSTUSER01");
    EXPECT_TRUE(stamped(fetches[2].fetched_at, at(1)));
    // The count is that of the fetch's data rows; the header is not included.
    EXPECT_EQ(fetches[2].row_count, 3u);
}

TEST_P(StoreRecord, AFailedChunkIsNeverRecorded) {
    store::RecordStore store(location_);
    // A failed answer is the caller's mistake and is refused with invalid_argument, not a
    // StoreError. Were it stored, it would become the chunk's latest and push an older good fetch
    // towards being dropped.
    EXPECT_THROW(store.record_chunk(chunk("outward"), at(1), harvest::TableResult::failed()),
                 std::invalid_argument);
    EXPECT_TRUE(store.list().empty());
}

// Runs the StoreRecord cases on both backends. The stamp test above is a StoreScratch test and is
// not among them, since it concerns SQLite only.
INSTANTIATE_TEST_SUITE_P(Backends, StoreRecord,
                         testing::Values(Backend::sqlite, Backend::postgresql), backend_name);

}  // namespace
