#include "store/schema.h"

#include <array>
#include <span>
#include <string>

#include "store/dialect.h"
#include "store/sql_query.h"
#include "store/store_error.h"

namespace store {

namespace {

// Step k brings version k to k + 1. A later version appends a step; a step is never edited,
// since databases of every earlier version are out there. Type names are placeholders
// (see in_dialect), so one text serves SQLite and PostgreSQL.
constexpr const char* kToVersion1[] = {
    "CREATE TABLE fetches ("
    " id {id},"
    " account TEXT NOT NULL,"
    " family TEXT NOT NULL,"
    " first_day TEXT NOT NULL,"  // YYYY-MM-DD, so that text order is date order
    " last_day TEXT NOT NULL,"
    " fetched_at {integer} NOT NULL,"  // seconds since 1970 UTC
    " kind TEXT NOT NULL CHECK (kind IN ('table', 'empty', 'no_record')),"
    " header {blob},"  // null when the answer had no header row
    " row_count {integer} NOT NULL)",
    "CREATE INDEX fetches_by_chunk"
    " ON fetches (account, family, first_day, last_day, fetched_at)",
    "CREATE TABLE fetch_rows ("
    " fetch_id {integer} NOT NULL REFERENCES fetches (id),"
    " row_index {integer} NOT NULL,"
    " cells {blob} NOT NULL,"
    " PRIMARY KEY (fetch_id, row_index))",
};

// The history of changes, kept whole while older fetches are dropped.
constexpr const char* kToVersion2[] = {
    "CREATE TABLE changes ("
    " account TEXT NOT NULL,"
    " family TEXT NOT NULL,"
    " first_day TEXT NOT NULL,"
    " last_day TEXT NOT NULL,"
    " fetched_at {integer} NOT NULL,"
    " previous_fetch {integer} NOT NULL,"
    " position {integer} NOT NULL,"  // the change's place among those of its fetch
    " ewb_no TEXT NOT NULL,"
    " change_kind TEXT NOT NULL CHECK (change_kind IN ('new', 'changed', 'gone')),"
    " column_name TEXT NOT NULL,"
    " before_text TEXT NOT NULL,"
    " after_text TEXT NOT NULL)",
    "CREATE INDEX changes_by_time ON changes (fetched_at, account)",
};

// A fetch's rows in blocks of many rows each, one value a block, in place of a table row per
// data row: reading and writing a row through the driver cost more than the row itself. A
// block is the rows' encodings one after another, so each row kept so far becomes a block of
// one, read back as it was.
constexpr const char* kToVersion3[] = {
    "CREATE TABLE fetch_blocks ("
    " fetch_id {integer} NOT NULL REFERENCES fetches (id),"
    " block_index {integer} NOT NULL,"
    " cells {blob} NOT NULL,"
    " PRIMARY KEY (fetch_id, block_index))",
    "INSERT INTO fetch_blocks (fetch_id, block_index, cells)"
    " SELECT fetch_id, row_index, cells FROM fetch_rows",
    "DROP TABLE fetch_rows",
};

// Each change names the fetch it came with: fetch ids follow the commits, where the stamps of
// two machines' clocks need not. Changes kept before it come first, by their stamps.
constexpr const char* kToVersion4[] = {
    "ALTER TABLE changes ADD COLUMN fetch_id {integer} NOT NULL DEFAULT 0",
};

constexpr std::array<std::span<const char* const>, kSchemaVersion> kSteps = {
    std::span<const char* const>(kToVersion1),
    std::span<const char* const>(kToVersion2),
    std::span<const char* const>(kToVersion3),
    std::span<const char* const>(kToVersion4),
};

}  // namespace

void migrate(const QSqlDatabase& database, int from, int to) {
    const Dialect dialect = dialect_of(database);
    for (int version = from; version < to; ++version) {
        for (const char* statement : kSteps[static_cast<std::size_t>(version)]) {
            run_statement(database, in_dialect(statement, dialect).c_str(),
                          "cannot update the record's tables");
        }
    }
}

void refuse_newer(int version) {
    if (version > kSchemaVersion) {
        throw StoreError("written by a newer version of the program (version " +
                         std::to_string(version) + "; this one knows up to " +
                         std::to_string(kSchemaVersion) + "), so it is left as it is");
    }
}

}  // namespace store
