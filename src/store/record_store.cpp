/*
 * Keeps each fetch of a chunk as one row of fetches, with its data rows packed into numbered
 * blocks in fetch_blocks, and reads both back. record_chunk does the writing in one transaction:
 * it stamps the fetch, compares the stamp with the chunk's newest, inserts the fetch, its changes
 * and its blocks, then drops what is older than the newest two. The readers find a chunk's newest
 * fetch by the highest id, not by the latest stamp. The queries share the one connection held in
 * db_, and place_ goes with each operation through naming_the_place.
 */
#include "store/record_store.h"

#include <QSqlDatabase>
#include <atomic>
#include <limits>
#include <stdexcept>
#include <string>

#include "store/cell_encoding.h"
#include "store/dialect.h"
#include "store/fetch_columns.h"
#include "store/server_database.h"
#include "store/sql_query.h"
#include "store/sqlite_file.h"
#include "store/store_error.h"
#include "store/transaction.h"

namespace store {

namespace {

using Kind = harvest::TableResult::Kind;

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// The same three words stand in the CHECK on change_kind in the changes table, so a new kind needs
// a schema step as well as an entry here.
bool is_change_kind(const std::string& change) {
    return change == "new" || change == "changed" || change == "gone";
}

// Rows are stored this many bytes at a time, give or take a row: few values for the driver to
// pass, none of them large to hold.
constexpr qsizetype kBlockBytes = 64 * 1024;

// Ids are given in the order of commits (writers of fetches take turns), whatever the stamps.
std::string chunk_fetches_newest_first() {
    // Readers take these columns by position: 0 id, 1 fetched_at, 2 kind, 3 header, 4 row_count.
    // Reordering them here means renumbering them in fetch and drop_older_fetches.
    return "SELECT id, fetched_at, kind, header, row_count FROM fetches WHERE " +
           chunk_condition() + " ORDER BY id DESC";
}

// Two machines' clocks may differ by this much without a fetch being refused.
constexpr std::chrono::seconds kClockSlack{60};

// Answers the stamp of the highest id, which need not be the largest stamp, or nothing for a chunk
// without fetches. It has to run before insert_fetch, or it would find the new fetch itself.
std::optional<std::chrono::sys_seconds> newest_stamp(const QSqlDatabase& db,
                                                     const ChunkKey& chunk) {
    const std::string statement =
        "SELECT fetched_at FROM fetches WHERE " + chunk_condition() + " ORDER BY id DESC LIMIT 1";
    SqlQuery newest(db, statement.c_str(), "cannot read the fetches");
    bind_chunk(newest, chunk).exec();
    if (!newest.next()) {
        return std::nullopt;
    }
    return seconds(newest.value(0));
}

// On PostgreSQL writers of fetches take turns, so that ids follow the commits, and the server's
// clock stamps the fetch once it is this one's turn: one clock for every machine.
std::chrono::sys_seconds stamp_fetch(const QSqlDatabase& db, std::chrono::sys_seconds fetched_at) {
    if (dialect_of(db) != Dialect::postgresql) {
        return fetched_at;  // SQLite's writers take turns already
    }
    // This mode conflicts with itself and with the lock an INSERT takes, but not with plain
    // SELECTs, so readers go on while writers wait. PostgreSQL holds it until the transaction
    // ends, so the caller must already be in one.
    run_statement(db, "LOCK TABLE fetches IN SHARE ROW EXCLUSIVE MODE", "cannot lock the fetches");
    // clock_timestamp() gives the time of the call, whereas now() would give the transaction's
    // start, before the wait for the lock. The floor matters because a cast to BIGINT rounds: 10.7
    // would become 11, a second still to come.
    return seconds(
        run_statement(db, "SELECT CAST(floor(EXTRACT(EPOCH FROM clock_timestamp())) AS BIGINT)",
                      "cannot read the server's clock"));
}

void check_changes(const std::vector<BillChange>& changes) {
    for (const BillChange& change : changes) {
        if (!is_change_kind(change.change)) {
            throw std::invalid_argument("not a kind of change: " + change.change);
        }
    }
}

// Answers the new fetch's id, which its blocks of rows carry.
QVariant insert_fetch(const QSqlDatabase& db, const ChunkKey& chunk,
                      std::chrono::sys_seconds fetched_at, const QString& kind,
                      const harvest::TableResult& answer) {
    // RETURNING makes the INSERT answer one row holding the new id, which is why next() follows an
    // insert here.
    SqlQuery insert(db,
                    "INSERT INTO fetches (account, family, first_day, last_day, fetched_at, kind,"
                    " header, row_count) VALUES (:account, :family, :first_day, :last_day,"
                    " :fetched_at, :kind, :header, :row_count) RETURNING id",
                    "cannot record a fetch");
    // An answer without a header row is stored as a typed null, which fetch and latest_header read
    // back as an empty header. Only the first header row is kept. row_count is stored beside it so
    // that list and latest_header can give the count without reading blocks.
    bind_chunk(insert, chunk)
        .bind(QStringLiteral(":fetched_at"),
              QVariant::fromValue<qint64>(fetched_at.time_since_epoch().count()))
        .bind(QStringLiteral(":kind"), kind)
        .bind(QStringLiteral(":header"), answer.header.empty()
                                             ? QVariant(QMetaType(QMetaType::QByteArray))
                                             : QVariant(encode_cells(answer.header.front())))
        .bind(QStringLiteral(":row_count"),
              QVariant::fromValue<qint64>(static_cast<qint64>(answer.rows.size())))
        .exec();
    if (!insert.next()) {
        throw StoreError("cannot record a fetch: no id came back");
    }
    return insert.value(0);
}

// Appends encoded rows to a buffer and writes it out once it reaches kBlockBytes. The size is
// tested after a whole row is appended, so a row is never split between blocks. With rows of
// 10,000 encoded bytes, the seventh brings the buffer to 70,000, past 65,536, and the seven go out
// as one block. No rows means no blocks.
void insert_blocks(const QSqlDatabase& db, const QVariant& fetch_id,
                   const harvest::TableRows& rows) {
    SqlQuery insert_block(db,
                          "INSERT INTO fetch_blocks (fetch_id, block_index, cells)"
                          " VALUES (:fetch_id, :block, :cells)",
                          "cannot record a row");
    qint64 index = 0;
    // One prepared statement serves every block. The index runs 0, 1, 2 and so on within the
    // fetch, and fetch sorts by it to restore the order of the rows.
    const auto insert = [&](const QByteArray& block) {
        insert_block.bind(QStringLiteral(":fetch_id"), fetch_id)
            .bind(QStringLiteral(":block"), QVariant::fromValue(index++))
            .bind(QStringLiteral(":cells"), block)
            .exec();
    };
    QByteArray block;
    for (const harvest::RowView row : rows) {
        if (block.isEmpty()) {
            // 65,536 bytes and a quarter more make 81,920: room for the row that crosses the
            // limit, so the buffer is seldom moved while it grows.
            block.reserve(kBlockBytes + kBlockBytes / 4);
        }
        append_cells(block, row);
        if (block.size() >= kBlockBytes) {
            insert(block);
            // A QByteArray shares its data when copied, and the bound value may still hold this
            // block. A new, empty one leaves that data alone and makes the next row reserve
            // afresh.
            block = QByteArray();
        }
    }
    // The last rows seldom fill a block exactly; without this they would be lost.
    if (!block.isEmpty()) {
        insert(block);
    }
}

// Only the newest fetch and the one before it are ever read back.
void drop_older_fetches(const QSqlDatabase& db, const ChunkKey& chunk) {
    // Runs after the new fetch is inserted, so that one counts among the two kept. With ids 9, 7,
    // 4 and 2, the rows seen as 0 and 1 stay, and 4 and 2 are dropped. The ids are gathered first,
    // so that no row is deleted while the SELECT is still being walked.
    SqlQuery older(db, chunk_fetches_newest_first().c_str(), "cannot drop older fetches");
    bind_chunk(older, chunk).exec();
    std::vector<QVariant> stale;
    for (int seen = 0; older.next(); ++seen) {
        if (seen >= 2) {
            stale.push_back(older.value(0));
        }
    }
    for (const QVariant& id : stale) {
        // Blocks go before their fetch, because fetch_blocks.fetch_id references fetches(id). The
        // changes table also holds fetch ids but has no such reference, so its history stays.
        SqlQuery(db, "DELETE FROM fetch_blocks WHERE fetch_id = :id", "cannot drop older fetches")
            .bind(QStringLiteral(":id"), id)
            .exec();
        SqlQuery(db, "DELETE FROM fetches WHERE id = :id", "cannot drop older fetches")
            .bind(QStringLiteral(":id"), id)
            .exec();
    }
}

QString next_connection_name() {
    // Qt's connection names are shared by the whole process, and adding a name already in use
    // replaces that connection. The counter is atomic because records may be opened on several
    // threads at once.
    static std::atomic<unsigned> count{0};
    return QStringLiteral("ewaybill-store-%1").arg(count.fetch_add(1));
}

}  // namespace

RecordStore::RecordStore(const std::filesystem::path& path) : RecordStore(StoreLocation(path)) {}

RecordStore::RecordStore(const StoreLocation& location)
    : place_(location.place()), connection_(next_connection_name()) {
    try {
        naming_the_place(place_, [&] {
            db_ = location.is_server() ? open_server_database(connection_, location)
                                       : open_sqlite_file(connection_, location.file());
        });
    } catch (const StoreError&) {
        // The destructor does not run for an object whose constructor threw, so the connection is
        // removed here. Passing false keeps Qt from trying to open it again, and the temporary
        // handle is gone before the removal on the next line.
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
        throw;
    }
}

bool RecordStore::load_driver() {
    return load_sqlite_driver();
}

bool RecordStore::load_driver(const StoreLocation& location) {
    return location.is_server() ? load_server_driver() : load_sqlite_driver();
}

RecordStore::~RecordStore() {
    db_.close();
    db_ = QSqlDatabase();  // no handle may outlive the connection's removal
    QSqlDatabase::removeDatabase(connection_);
}

// The handle kept, not the one looked up by name: Qt looks a connection up only on the thread
// that made it, and a run's flow threads take turns with one connection.
QSqlDatabase RecordStore::database() const {
    return db_;
}

void RecordStore::record_chunk(const ChunkKey& chunk, std::chrono::sys_seconds fetched_at,
                               const harvest::TableResult& answer,
                               const std::vector<BillChange>& changes) {
    // Checked before the transaction opens, so one bad change refuses the whole fetch with nothing
    // written.
    check_changes(changes);
    naming_the_place(place_, [&] {
        const QString kind = kind_text(answer.kind);
        const QSqlDatabase db = database();
        Transaction transaction(db, Transaction::Mode::write);
        // Must come before newest_stamp: on PostgreSQL it takes the lock that keeps another writer
        // from adding a fetch between that reading and this insert.
        const std::chrono::sys_seconds stamp = stamp_fetch(db, fetched_at);
        const auto previous = newest_stamp(db, chunk);
        // With the previous fetch stamped 1000, a stamp of 940 is still accepted and 939 is
        // refused.
        if (previous && stamp < *previous - kClockSlack) {
            throw StaleStamp(stamp, *previous);
        }
        const QVariant fetch_id = insert_fetch(db, chunk, stamp, kind, answer);
        // A chunk's first fetch has nothing to be measured against, so any changes passed with it
        // are not stored; previous_fetch may not be null.
        if (previous && !changes.empty()) {
            record_changes(db, chunk, stamp, *previous, fetch_id, changes);
        }
        insert_blocks(db, fetch_id, answer.rows);
        drop_older_fetches(db, chunk);
        transaction.commit();
    });
}

// Inside the caller's transaction, with the newest fetch before this one's: the one the
// changes were measured against.
void RecordStore::record_changes(const QSqlDatabase& db, const ChunkKey& chunk,
                                 std::chrono::sys_seconds fetched_at,
                                 std::chrono::sys_seconds previous_fetch, const QVariant& fetch_id,
                                 const std::vector<BillChange>& changes) {
    SqlQuery insert(db,
                    "INSERT INTO changes (account, family, first_day, last_day, fetched_at,"
                    " previous_fetch, fetch_id, position, ewb_no, change_kind, column_name,"
                    " before_text, after_text) VALUES (:account, :family, :first_day, :last_day,"
                    " :fetched_at, :previous_fetch, :fetch_id, :position, :ewb_no, :change_kind,"
                    " :column_name, :before_text, :after_text)",
                    "cannot record a change");
    // Positions start at 0 for each fetch and keep the caller's order, which changes() sorts by
    // last.
    qint64 position = 0;
    for (const BillChange& change : changes) {
        bind_chunk(insert, chunk)
            .bind(QStringLiteral(":fetched_at"), time_value(fetched_at))
            .bind(QStringLiteral(":previous_fetch"), time_value(previous_fetch))
            .bind(QStringLiteral(":fetch_id"), fetch_id)
            .bind(QStringLiteral(":position"), QVariant::fromValue(position++))
            .bind(QStringLiteral(":ewb_no"), text(change.ewb_no))
            .bind(QStringLiteral(":change_kind"), text(change.change))
            .bind(QStringLiteral(":column_name"), text(change.column))
            .bind(QStringLiteral(":before_text"), text(change.before))
            .bind(QStringLiteral(":after_text"), text(change.after))
            .exec();
    }
}

std::optional<ChunkRecord> RecordStore::latest(const ChunkKey& chunk) const {
    return naming_the_place(place_, [&] { return fetch(chunk, 0); });
}

std::optional<ChunkRecord> RecordStore::previous(const ChunkKey& chunk) const {
    return naming_the_place(place_, [&] { return fetch(chunk, 1); });
}

// newer_ones is how many newer fetches to pass over: 0 gives the newest, 1 the one before it. The
// loop calls next() once more than that, so with 1 and a single fetch held, the second call fails
// and nothing is returned.
std::optional<ChunkRecord> RecordStore::fetch(const ChunkKey& chunk, int newer_ones) const {
    const QSqlDatabase db = database();
    // One snapshot, so a writer dropping this fetch cannot part its header from its rows.
    Transaction transaction(db, Transaction::Mode::read);
    SqlQuery fetches(db, chunk_fetches_newest_first().c_str(), "cannot read the fetches");
    bind_chunk(fetches, chunk).exec();
    for (int skipped = 0; skipped <= newer_ones; ++skipped) {
        if (!fetches.next()) {
            return std::nullopt;
        }
    }
    ChunkRecord record{
        seconds(fetches.value(1)), {}, static_cast<std::size_t>(fetches.value(4).toLongLong())};
    record.answer.kind = parse_kind(fetches.value(2).toString());
    if (!fetches.is_null(3)) {
        decode_cells(fetches.value(3).toByteArray(), record.answer.header);
    }

    // Each block's rows are added to the same table in turn, so the blocks must come in index
    // order. The fetches query still stands on the chosen row, which supplies the id.
    SqlQuery blocks(db, "SELECT cells FROM fetch_blocks WHERE fetch_id = :id ORDER BY block_index",
                    "cannot read the rows");
    blocks.bind(QStringLiteral(":id"), fetches.value(0)).exec();
    while (blocks.next()) {
        decode_rows(blocks.value(0).toByteArray(), record.answer.rows);
    }
    transaction.commit();
    return record;
}

std::vector<FetchSummary> RecordStore::list() const {
    return naming_the_place(place_, [&] {
        const QSqlDatabase db = database();
        // One statement over fetches alone, so it sees a consistent state without a transaction of
        // its own, and no rows are decoded.
        SqlQuery query(db,
                       "SELECT account, family, first_day, last_day, fetched_at, kind, row_count"
                       " FROM fetches ORDER BY account, family, first_day, last_day, id",
                       "cannot list the fetches");
        query.exec();
        std::vector<FetchSummary> summaries;
        while (query.next()) {
            summaries.push_back(
                {{query.value(0).toString().toStdString(), query.value(1).toString().toStdString(),
                  parse_day(query.value(2).toString()), parse_day(query.value(3).toString())},
                 seconds(query.value(4)),
                 parse_kind(query.value(5).toString()),
                 static_cast<std::size_t>(query.value(6).toLongLong())});
        }
        return summaries;
    });
}

std::optional<ChunkHeader> RecordStore::latest_header(const ChunkKey& chunk) const {
    // The return type is spelled out because the lambda returns both nullopt and a ChunkHeader,
    // from which none could be deduced.
    return naming_the_place(place_, [&]() -> std::optional<ChunkHeader> {
        const std::string statement =
            "SELECT fetched_at, kind, header, row_count FROM fetches WHERE " + chunk_condition() +
            " ORDER BY id DESC LIMIT 1";
        SqlQuery query(database(), statement.c_str(), "cannot read the fetches");
        bind_chunk(query, chunk).exec();
        if (!query.next()) {
            return std::nullopt;
        }
        ChunkHeader header;
        header.fetched_at = seconds(query.value(0));
        header.kind = parse_kind(query.value(1).toString());
        if (!query.is_null(2)) {
            decode_cells(query.value(2).toByteArray(), header.header);
        }
        header.row_count = static_cast<std::size_t>(query.value(3).toLongLong());
        return header;
    });
}

std::vector<ChangeRecord> RecordStore::changes(
    const std::optional<std::string>& account,
    std::optional<std::chrono::sys_seconds> since) const {
    return naming_the_place(place_, [&] {
        constexpr const char* kColumns =
            "SELECT account, family, first_day, last_day, fetched_at, previous_fetch, ewb_no,"
            " change_kind, column_name, before_text, after_text FROM changes"
            " WHERE fetched_at >= :since";
        // fetch_id leads because ids follow the commits. Changes kept from before that column
        // existed all carry 0, so they come first and fall back on their stamps: 300 before 500,
        // then those of fetch 8.
        constexpr const char* kOrder =
            " ORDER BY fetch_id, fetched_at, account, family, first_day, last_day, position";
        const std::string statement =
            std::string(kColumns) + (account ? " AND account = :account" : "") + kOrder;
        SqlQuery query(database(), statement.c_str(), "cannot read the changes");
        // The condition on :since is always in the statement, so without a limit the smallest
        // qint64 is bound and every stamp passes.
        query.bind(
            QStringLiteral(":since"),
            since ? time_value(*since) : QVariant::fromValue(std::numeric_limits<qint64>::min()));
        // Bound under the same test that put the placeholder into the statement; the two must
        // change together.
        if (account) {
            query.bind(QStringLiteral(":account"), text(*account));
        }
        query.exec();
        std::vector<ChangeRecord> records;
        const auto string_at = [&](int column) {
            return query.value(column).toString().toStdString();
        };
        while (query.next()) {
            // The values fill the record by position: the chunk's key, the two stamps, then the
            // change. The column numbers follow the order in kColumns.
            records.push_back(
                {{string_at(0), string_at(1), parse_day(query.value(2).toString()),
                  parse_day(query.value(3).toString())},
                 seconds(query.value(4)),
                 seconds(query.value(5)),
                 {string_at(6), string_at(7), string_at(8), string_at(9), string_at(10)}});
        }
        return records;
    });
}

}  // namespace store
