// The change history: kept with the fetch that saw it, measured against the fetch before, and
// never dropped with the older fetches.
#include <chrono>
#include <stdexcept>

#include "store/record_store.h"
#include "store/schema.h"
#include "store_scratch.h"

namespace {

using Kind = harvest::TableResult::Kind;
using namespace std::chrono;

// The span is five days with both ends counted: first = 1 gives 1 to 5 April 2025. Two calls with
// the same arguments give the same key, which is how the tests record a chunk again.
store::ChunkKey chunk(const std::string& family, const std::string& account = "GSTUSER01",
                      unsigned first = 1) {
    return {account, family, year_month_day{year{2025}, April, day{first}},
            year_month_day{year{2025}, April, day{first + 4}}};
}

// A time on 1 May 2025, so at(3) is 03:00 UTC. The tests use the hour as a simple order of
// fetches.
sys_seconds at(int hour) {
    return sys_days{year{2025} / May / 1} + hours{hour};
}

// The tests record this same answer again and again and hand the changes in separately. Changes
// that come back are therefore the ones given to record_chunk, not the result of comparing tables.
const harvest::TableResult kTable = answer(Kind::table, {{"EWB No.", "Status"}}, {{"1", "A"}});

// The defaults suit "new" and "gone", which need no column or values; "changed" passes all five.
store::BillChange change(const std::string& ewb, const std::string& kind,
                         const std::string& column = "", const std::string& before = "",
                         const std::string& after = "") {
    return {ewb, kind, column, before, after};
}

using StoreChanges = StoreScratch;

TEST_F(StoreChanges, ComeBackWithTheirChunkAndBothFetchTimes) {
    // The list mixes the three kinds and includes an empty bill number, empty values and text with
    // quotes, commas and a bar, each of which must come back exactly and in the given order.
    const std::vector<store::BillChange> given = {
        change("331234567890", "changed", "Status", "Active", "Cancelled"),
        change("331234567891", "new"),
        change("", "gone", "", "a | b, \"c\"", ""),
        change("331234567890", "changed", "Valid Until", "", "01/05/2025 23:59"),
    };
    {
        // This store is closed at the end of the block, so what the second one returns was read
        // from the file and not from memory.
        store::RecordStore store(path_);
        store.record_chunk(chunk("outward"), at(1), kTable);
        store.record_chunk(chunk("outward"), at(3), kTable, given);
    }
    store::RecordStore store(path_);
    const auto kept = store.changes(std::nullopt, std::nullopt);
    // A fatal check, because the loop indexes both lists.
    ASSERT_EQ(kept.size(), given.size());
    for (std::size_t i = 0; i < given.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kept[i].change, given[i]);
        EXPECT_EQ(kept[i].chunk.account, "GSTUSER01");
        EXPECT_EQ(kept[i].chunk.family, "outward");
        EXPECT_EQ(kept[i].chunk.first_day, chunk("outward").first_day);
        EXPECT_EQ(kept[i].chunk.last_day, chunk("outward").last_day);
        EXPECT_EQ(kept[i].fetched_at, at(3));
        // The caller never passes this time: the store takes it from the fetch of the same chunk
        // recorded before, here the one at 1.
        EXPECT_EQ(kept[i].previous_fetch, at(1));
    }
}

TEST_F(StoreChanges, AFirstFetchHasNothingToHaveChangedFrom) {
    store::RecordStore store(path_);
    // With no earlier fetch there is no previous time to measure from, so the given change is
    // dropped without an error while the fetch itself is recorded.
    store.record_chunk(chunk("outward"), at(1), kTable, {change("1", "new")});
    EXPECT_TRUE(store.changes(std::nullopt, std::nullopt).empty());
    EXPECT_TRUE(store.latest(chunk("outward")).has_value());
}

TEST_F(StoreChanges, TheHistoryOutlivesTheFetchesItCameFrom) {
    store::RecordStore store(path_);
    store.record_chunk(chunk("outward"), at(0), kTable);
    // Six fetches of one chunk are recorded in all. The first brings no changes and the next five
    // bring one each, named after its hour.
    for (int hour = 1; hour <= 5; ++hour) {
        store.record_chunk(chunk("outward"), at(hour), kTable,
                           {change(std::to_string(hour), "new")});
    }
    ASSERT_EQ(store.list().size(), 2u);  // the older fetches are gone
    const auto kept = store.changes(std::nullopt, std::nullopt);
    ASSERT_EQ(kept.size(), 5u);
    for (int hour = 1; hour <= 5; ++hour) {
        // The history reads oldest first, so hour 1 is at index 0.
        const auto& record = kept[static_cast<std::size_t>(hour - 1)];
        EXPECT_EQ(record.change.ewb_no, std::to_string(hour));
        EXPECT_EQ(record.fetched_at, at(hour));
        // The fetches at 0 to 3 are no longer listed by now, so a change must carry both times
        // itself instead of looking them up in its fetch.
        EXPECT_EQ(record.previous_fetch, at(hour - 1));
    }
}

TEST_F(StoreChanges, ChosenByAccountAndByTheFetchesSince) {
    store::RecordStore store(path_);
    // Each account needs a first fetch, or the changes recorded below would be dropped for want of
    // an earlier one.
    for (const char* account : {"GSTUSER01", "GSTUSER02"}) {
        store.record_chunk(chunk("inward", account), at(0), kTable);
    }
    // Recorded out of time order (machines' clocks differ by less than a minute's slack only in
    // real life, but the order is what counts): the history reads in the order of commits.
    store.record_chunk(chunk("inward", "GSTUSER02"), at(4), kTable, {change("b4", "gone")});
    // This fetch has an earlier time than the one just recorded for the other account, yet its
    // changes come after b4 in the expected lists. Sorting by time would give a2 first.
    store.record_chunk(chunk("inward", "GSTUSER01"), at(2), kTable,
                       {change("a2", "new"), change("a2x", "new")});
    store.record_chunk(chunk("inward", "GSTUSER01"), at(6), kTable, {change("a6", "gone")});

    struct Case {
        const char* name;
        std::optional<std::string> account;
        std::optional<sys_seconds> since;
        std::vector<std::string> ewb_nos;
    };
    // The start time is compared with the time of the fetch that saw the change, and includes it:
    // from 4 on, b4 at 4 and a6 at 6 remain while both changes at 2 fall out. An unknown account
    // gives an empty list, not an error.
    const Case cases[] = {
        {"all", std::nullopt, std::nullopt, {"b4", "a2", "a2x", "a6"}},
        {"one account", "GSTUSER01", std::nullopt, {"a2", "a2x", "a6"}},
        {"an account with none", "GSTUSER09", std::nullopt, {}},
        {"since a fetch time, that fetch included", std::nullopt, at(4), {"b4", "a6"}},
        {"both", "GSTUSER02", at(3), {"b4"}},
        {"after the last", std::nullopt, at(7), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> ewb_nos;
        for (const auto& record : store.changes(c.account, c.since)) {
            ewb_nos.push_back(record.change.ewb_no);
        }
        EXPECT_EQ(ewb_nos, c.ewb_nos);
    }
}

TEST_F(StoreChanges, AnUnknownKindIsRefusedAndTheFetchNotRecorded) {
    store::RecordStore store(path_);
    store.record_chunk(chunk("outward"), at(1), kTable);
    // The refusal must undo the whole call. If the fetch stayed without its changes, the next
    // fetch would be measured against it and this difference would be lost from the history.
    EXPECT_THROW(store.record_chunk(chunk("outward"), at(2), kTable, {change("1", "added")}),
                 std::invalid_argument);
    EXPECT_EQ(store.list().size(), 1u);
    EXPECT_TRUE(store.changes(std::nullopt, std::nullopt).empty());
}

TEST_F(StoreChanges, AVersionOneRecordGainsTheHistoryAndKeepsItsFetches) {
    {
        // Closed before the statements below rebuild the tables, so that the next store opens the
        // file afresh and sees the older layout.
        store::RecordStore store(path_);
        store.record_chunk(chunk("outward"), at(1), kTable);
    }
    // As a build of version 1 left it: no history, a table row per data row (the one block
    // holds the one row).
    raw("DROP TABLE changes");
    raw("CREATE TABLE fetch_rows (fetch_id INTEGER NOT NULL REFERENCES fetches (id),"
        " row_index INTEGER NOT NULL, cells BLOB NOT NULL, PRIMARY KEY (fetch_id, row_index))");
    // The rows are copied before their source table is dropped. Using the block number as the row
    // number works only because kTable has a single row.
    raw("INSERT INTO fetch_rows SELECT fetch_id, block_index, cells FROM fetch_blocks");
    raw("DROP TABLE fetch_blocks");
    // The store goes by this number when it opens the file; without it the older tables would pass
    // for the current layout.
    raw("PRAGMA user_version = 1");

    // Opening alone must bring the file up to the current version; no separate call is made.
    store::RecordStore store(path_);
    EXPECT_EQ(raw("PRAGMA user_version"), std::to_string(store::kSchemaVersion));
    EXPECT_EQ(to_cells(store.latest(chunk("outward"))->answer.rows), (Cells{{"1", "A"}}));
    // The fetch from before the upgrade serves as the earlier one, so this change is kept although
    // the history table is new.
    store.record_chunk(chunk("outward"), at(2), kTable, {change("1", "changed", "S", "A", "B")});
    EXPECT_EQ(store.changes(std::nullopt, std::nullopt).size(), 1u);
    EXPECT_EQ(store.list().size(), 2u);
}

TEST_F(StoreChanges, TheLatestHeaderComesWithoutRows) {
    store::RecordStore store(path_);
    EXPECT_FALSE(store.latest_header(chunk("outward")).has_value());
    store.record_chunk(chunk("outward"), at(1), answer(Kind::table, {{"Old"}}, {{"x"}}));
    // The second header differs from the first, which shows that the latest fetch is the one
    // described.
    store.record_chunk(chunk("outward"), at(2),
                       answer(Kind::table, {{"EWB No.", "Date"}}, {{"1", "d"}, {"2", "e"}}));
    const auto header = store.latest_header(chunk("outward"));
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->fetched_at, at(2));
    EXPECT_EQ(header->kind, Kind::table);
    EXPECT_EQ(to_cells(header->header), (Cells{{"EWB No.", "Date"}}));
    // The count is available although the rows themselves are not part of the result.
    EXPECT_EQ(header->row_count, 2u);

    store.record_chunk(chunk("outward"), at(3), harvest::TableResult::no_record());
    // An answer without a table becomes the latest one as well: its header is empty, and the older
    // table's header must not show through.
    EXPECT_EQ(store.latest_header(chunk("outward"))->kind, Kind::no_record);
    EXPECT_TRUE(store.latest_header(chunk("outward"))->header.empty());
}

}  // namespace
