// A range read back at once: each chunk's newest fetch in date order, in one snapshot.
#include <chrono>
#include <stdexcept>

#include "store/range_reader.h"
#include "store/record_store.h"
#include "store_scratch.h"

namespace {

using Kind = harvest::TableResult::Kind;
using namespace std::chrono;

// The cast is there because std::chrono::day is built from an unsigned number.
year_month_day april(int day_of_month) {
    return {year{2025}, April, day{static_cast<unsigned>(day_of_month)}};
}

// Serves both as the key of one recorded chunk and, with wider days, as the range given to
// RangeReader.
store::ChunkKey chunk(int first, int last, const std::string& family = "outward",
                      const std::string& account = "GSTUSER01") {
    return {account, family, april(first), april(last)};
}

// Hours are counted from midnight UTC on 1 June 2025, later than the April days the chunks cover.
sys_seconds at(int hour) {
    return sys_days{year{2025} / June / 1} + hours{hour};
}

// Enough rows for several stored blocks.
Cells numbered(const std::string& tag, int count) {
    Cells rows;
    // The second cell's length runs from 0 to 60 and starts again, so row 60 has 60 characters and
    // row 61 none. Uneven rows keep the blocks from breaking at a regular count, and the tag and
    // number in the first cell show up a lost or swapped row.
    for (int i = 0; i < count; ++i) {
        rows.push_back(
            {tag + std::to_string(i), std::string(static_cast<std::size_t>(i % 61), 'x')});
    }
    return rows;
}

using StoreRange = StoreBackends;

TEST_P(StoreRange, EachChunksNewestFetchInDateOrder) {
    store::RecordStore store(location_);
    // Recorded out of date order, with older fetches beside the newest.
    store.record_chunk(chunk(11, 15), at(1), answer(Kind::table, {{"H"}}, {{"old 11"}}));
    store.record_chunk(chunk(11, 15), at(2), answer(Kind::table, {{"H"}}, {{"older"}}));
    store.record_chunk(chunk(11, 15), at(3),
                       answer(Kind::table, {{"H", "I"}}, numbered("b", 3000)));
    store.record_chunk(chunk(1, 5), at(2), answer(Kind::table, {{"H"}}, numbered("a", 2000)));
    store.record_chunk(chunk(6, 10), at(1), answer(Kind::table, {{"H"}}, {{"only"}}));
    // The newest answer for these days has no rows although the older one had. The reader must
    // report no_record and not fall back to the older table.
    store.record_chunk(chunk(6, 10), at(4), answer(Kind::no_record, {}, {}));
    store.record_chunk(chunk(16, 20), at(1), answer(Kind::table, {{"H"}}, {{"c"}}));
    // Not of the range: past its end, another family, another account.
    store.record_chunk(chunk(26, 30), at(1), answer(Kind::table, {{"H"}}, {{"after"}}));
    store.record_chunk(chunk(1, 5, "inward"), at(1), answer(Kind::table, {{"H"}}, {{"inward"}}));
    store.record_chunk(chunk(1, 5, "outward", "GSTUSER02"), at(1),
                       answer(Kind::table, {{"H"}}, {{"other account"}}));

    // The range 1 to 20 April covers four of the recorded chunks. Nothing is asked per chunk: the
    // reader finds their keys itself.
    store::RangeReader reader(store, chunk(1, 20));
    const auto& found = reader.chunks();
    ASSERT_EQ(found.size(), 4u);
    // The expected order is by first day, not by recording or by stamp: the hours beside them run
    // 2, 4, 3, 1. Each chunk is five days long, so its last day is the first plus 4, as in 11 to
    // 15.
    const int firsts[] = {1, 6, 11, 16};
    const sys_seconds times[] = {at(2), at(4), at(3), at(1)};
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].key.first_day, april(firsts[i]));
        EXPECT_EQ(found[i].key.last_day, april(firsts[i] + 4));
        EXPECT_TRUE(stamped(found[i].header.fetched_at, times[i]));
    }
    EXPECT_EQ(found[1].header.kind, Kind::no_record);
    EXPECT_EQ(to_cells(found[2].header.header), (Cells{{"H", "I"}}));
    // The row count is known from the header, before any rows are read.
    EXPECT_EQ(found[2].header.row_count, 3000u);

    // Rows are asked for by the index in chunks(), from low to high, which is the order the reader
    // requires.
    EXPECT_EQ(to_cells(reader.rows(0)), numbered("a", 2000));
    EXPECT_TRUE(reader.rows(1).empty());
    EXPECT_EQ(to_cells(reader.rows(2)), numbered("b", 3000));
    EXPECT_EQ(to_cells(reader.rows(3)), (Cells{{"c"}}));
}

TEST_P(StoreRange, ChunksPassedOverAreSkippedAndNotReadAgain) {
    store::RecordStore store(location_);
    // Makes four chunks, starting on days 1, 6, 11 and 16, with 1500 rows each.
    for (int first = 1; first <= 16; first += 5) {
        store.record_chunk(chunk(first, first + 4), at(1),
                           answer(Kind::table, {{"H"}}, numbered(std::to_string(first), 1500)));
    }
    store::RangeReader reader(store, chunk(1, 20));
    ASSERT_EQ(reader.chunks().size(), 4u);
    // Chunk 0 is never asked for, so its rows have to be passed over without ending up in chunk
    // 1's.
    EXPECT_EQ(to_cells(reader.rows(1)), numbered("6", 1500));
    EXPECT_EQ(to_cells(reader.rows(3)), numbered("16", 1500));
    // Chunk 2 lies before chunk 3, which has been read, and the reader only goes forwards. Index 4
    // is past the last chunk and is refused with the same error.
    EXPECT_THROW(reader.rows(2), std::logic_error);
    EXPECT_THROW(reader.rows(4), std::logic_error);
}

TEST_P(StoreRange, AFetchRecordedMeanwhileIsNotSeen) {
    store::RecordStore store(location_);
    store.record_chunk(chunk(1, 5), at(1), answer(Kind::table, {{"H"}}, numbered("first", 2000)));
    store.record_chunk(chunk(6, 10), at(1), answer(Kind::table, {{"H"}}, numbered("kept", 10)));

    // The reader's snapshot has to be fixed here, before the second store writes anything.
    store::RangeReader reader(store, chunk(1, 10));
    // Another run records the chunk twice, which drops the fetch being read.
    store::RecordStore other(location_);
    other.record_chunk(chunk(1, 5), at(2), answer(Kind::table, {{"H"}}, {{"second"}}));
    other.record_chunk(chunk(1, 5), at(3), answer(Kind::table, {{"H"}}, {{"third"}}));

    ASSERT_EQ(reader.chunks().size(), 2u);
    EXPECT_TRUE(stamped(reader.chunks()[0].header.fetched_at, at(1)));
    // By now the record holds only the fetches of at(2) and at(3) for this chunk. All 2000 rows of
    // the dropped one must still be readable through the reader.
    EXPECT_EQ(to_cells(reader.rows(0)), numbered("first", 2000));
    EXPECT_EQ(to_cells(reader.rows(1)), numbered("kept", 10));
}

TEST_P(StoreRange, NothingRecordedIsNoChunks) {
    store::RecordStore store(location_);
    // Something is recorded for the same days under another family, so the empty answer comes from
    // the range's filter and not from an empty record.
    store.record_chunk(chunk(1, 5, "inward"), at(1), answer(Kind::table, {{"H"}}, {{"a"}}));
    EXPECT_TRUE(store::RangeReader(store, chunk(1, 30)).chunks().empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreRange,
                         testing::Values(Backend::sqlite, Backend::postgresql), backend_name);

}  // namespace
