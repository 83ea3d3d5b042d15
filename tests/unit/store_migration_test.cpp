// A record kept by a build of version 2, one table row per data row, read after the update to
// blocks of rows exactly as it was written.
#include <QSqlError>
#include <chrono>

#include "store/cell_encoding.h"
#include "store/record_store.h"
#include "store/schema.h"
#include "store/store_error.h"
#include "store_scratch.h"

namespace {

using Kind = harvest::TableResult::Kind;
using namespace std::chrono;

// Has to agree with the '2025-04-01' written out in make_version_two's INSERT, or the store would
// look for the old fetches under another chunk.
constexpr year_month_day kDay{year{2025}, April, day{1}};

store::ChunkKey chunk(const std::string& family) {
    return {"GSTUSER01", family, kDay, kDay};
}

// Hours are counted from midnight UTC on 21 April 2025, so at(2) is 02:00 that day. Its count of
// seconds since the epoch is what goes into fetched_at.
sys_seconds at(int hour) {
    return sys_days{kDay} + days{20} + hours{hour};
}

// kind is the text exactly as the column stores it, not the enum. header holds one row, or none
// where the answer had no table.
struct OldFetch {
    std::string family;
    int hour;
    const char* kind;
    Cells header;
    Cells rows;
};

// The tests refer to these by position: [0] is the older outward fetch and [1] the newer. Together
// they hold 2 + 4 + 0 = 6 rows. The second has a row of no cells, and cells with a colon, quotes,
// a line break and a non-ASCII sign, which the update must carry over unchanged.
const std::vector<OldFetch> kOldFetches = {
    {"outward", 1, "table", {{"EWB No.", "Status"}}, {{"1", "ACT"}, {"2", ""}}},
    {"outward",
     2,
     "table",
     {{"EWB No.", "Status"}},
     {{"1", "CNL"}, {}, {"3:x", "a,\"b\"\r\n", "₹"}, {"4", ""}}},
    {"inward", 3, "no_record", {}, {}},
};

// Builds an old record through a raw connection and then lets RecordStore open it.
// make_version_two has to come before the first RecordStore on location_, because opening the
// store is what runs the update.
class StoreMigration : public StoreBackends {
  protected:
    // Runs action on a connection of the test's own to the record's database.
    template <typename Action>
    void on_raw_connection(Action action) {
        // A connection name of its own keeps this one apart from the connections the store opens
        // through Qt.
        const QString name = QStringLiteral("version-two");
        {
            // db lives in an inner block because Qt wants no QSqlDatabase copy left when
            // removeDatabase is called; one still in scope would keep the connection in use.
            QSqlDatabase db;
            if (server_database_) {
                db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
                db.setHostName(QStringLiteral("127.0.0.1"));
                db.setPort(test_server_port());
                db.setUserName(QStringLiteral("postgres"));
                db.setDatabaseName(QString::fromStdString(server_database_->name()));
            } else {
                db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(QString::fromStdString(path_.string()));
            }
            // ASSERT_TRUE returns from this function only: action is not run, but the caller
            // carries on.
            ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
            action(db);
        }
        QSqlDatabase::removeDatabase(name);
    }

    // Answers the statement's first value.
    static QVariant run(const QSqlDatabase& db, const QString& statement,
                        const std::vector<QVariant>& values = {}) {
        // The query is local, so it is finished with before the connection it runs on is closed.
        QSqlQuery query(db);
        // PostgreSQL prepares no CREATE, so a statement that binds nothing is run as it is.
        if (values.empty()) {
            EXPECT_TRUE(query.exec(statement)) << query.lastError().text().toStdString();
        } else {
            EXPECT_TRUE(query.prepare(statement)) << query.lastError().text().toStdString();
            // The values are bound in order to the statement's '?' marks.
            for (const QVariant& value : values) {
                query.addBindValue(value);
            }
            EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString();
        }
        // A statement that yields no row, such as an INSERT without RETURNING, gives an invalid
        // QVariant.
        return query.next() ? query.value(0) : QVariant();
    }

    // The tables of version 2 holding kOldFetches, as a build of that version wrote them.
    void make_version_two() {
        on_raw_connection([&](const QSqlDatabase& db) {
            // Takes an empty database through the schema steps up to version 2. The version number
            // is then written separately below, where the store looks for it on opening.
            store::migrate(db, 0, 2);
            // The server keeps the version in a table, while SQLite has a user_version number in
            // the database file itself.
            if (server_database_) {
                run(db, QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"));
                run(db, QStringLiteral("INSERT INTO schema_version (version) VALUES (2)"));
            } else {
                run(db, QStringLiteral("PRAGMA user_version = 2"));
            }
            for (const OldFetch& fetch : kOldFetches) {
                // to_rows works on tables, so the header goes through it as a table of at most one
                // row. An empty one is stored as NULL, and front() is called only when there is a
                // row.
                const harvest::TableRows header = to_rows(fetch.header);
                // RETURNING makes the INSERT answer the new fetch's id on both backends; the rows
                // below are tied to it.
                const QVariant id =
                    run(db,
                        QStringLiteral("INSERT INTO fetches (account, family, first_day,"
                                       " last_day, fetched_at, kind, header, row_count)"
                                       " VALUES ('GSTUSER01', ?, '2025-04-01', '2025-04-01',"
                                       " ?, ?, ?, ?) RETURNING id"),
                        {QString::fromStdString(fetch.family),
                         QVariant::fromValue<qint64>(at(fetch.hour).time_since_epoch().count()),
                         QString::fromLatin1(fetch.kind),
                         header.empty() ? QVariant(QMetaType(QMetaType::QByteArray))
                                        : QVariant(store::encode_cells(header.front())),
                         QVariant::fromValue<qint64>(static_cast<qint64>(fetch.rows.size()))});
                // Kept in the order of kOldFetches, so ids_[1] is the id of kOldFetches[1].
                ids_.push_back(id.toString().toStdString());
                const harvest::TableRows rows = to_rows(fetch.rows);
                // Starts again at 0 for each fetch. In version 2 each data row is a table row of
                // its own, and row_index keeps their order.
                qint64 index = 0;
                for (const harvest::RowView row : rows) {
                    run(db,
                        QStringLiteral("INSERT INTO fetch_rows (fetch_id, row_index, cells)"
                                       " VALUES (?, ?, ?)"),
                        {id, QVariant::fromValue(index++), store::encode_cells(row)});
                }
            }
        });
    }

    std::string version() const {
        // max() picks the highest version should the table hold more than one row.
        return raw(server_database_ ? "SELECT max(version) FROM schema_version"
                                    : "PRAGMA user_version");
    }

    std::vector<std::string> ids_;  // of kOldFetches' fetches
};

TEST_P(StoreMigration, AVersionTwoRecordReadsBackAsItWasWritten) {
    // The store is opened in an inner block so that it is closed again before the raw counts below
    // it.
    make_version_two();
    {
        store::RecordStore store(location_);
        // Opening the store has already brought the record from version 2 to 4.
        EXPECT_EQ(version(), "4");

        const auto latest = store.latest(chunk("outward"));
        const auto previous = store.previous(chunk("outward"));
        ASSERT_TRUE(latest && previous);
        EXPECT_EQ(latest->fetched_at, at(2));
        EXPECT_EQ(latest->answer.kind, Kind::table);
        EXPECT_EQ(to_cells(latest->answer.header), kOldFetches[1].header);
        EXPECT_EQ(to_cells(latest->answer.rows), kOldFetches[1].rows);
        EXPECT_EQ(previous->fetched_at, at(1));
        EXPECT_EQ(to_cells(previous->answer.rows), kOldFetches[0].rows);
        EXPECT_EQ(store.latest(chunk("inward"))->answer.kind, Kind::no_record);
        // The row of no cells counts as well: kOldFetches[1] has 4 rows with it and 3 without.
        EXPECT_EQ(store.latest_header(chunk("outward"))->row_count, 4u);
        EXPECT_EQ(store.list().size(), 3u);

        // A new fetch drops the oldest, migrated rows and all.
        store.record_chunk(chunk("outward"), at(4), answer(Kind::table, {{"H"}}, {{"new"}}));
        // The fetch that was latest has become the previous one, still with its migrated rows.
        EXPECT_EQ(to_cells(store.previous(chunk("outward"))->answer.rows), kOldFetches[1].rows);
        EXPECT_EQ(to_cells(store.latest(chunk("outward"))->answer.rows), (Cells{{"new"}}));
    }
    // Guards ids_[0] and ids_[1] below, which would be out of range had the setup stopped early.
    ASSERT_EQ(ids_.size(), kOldFetches.size());
    EXPECT_EQ(raw("SELECT count(*) FROM fetch_blocks WHERE fetch_id = " + ids_[0]), "0");
    // Four rows gave four blocks: the update does not pack several old rows into one block. The
    // fetch before it was dropped by the new recording, and its blocks with it.
    EXPECT_EQ(raw("SELECT count(*) FROM fetch_blocks WHERE fetch_id = " + ids_[1]), "4");
    if (GetParam() == Backend::sqlite) {
        EXPECT_EQ(raw("PRAGMA integrity_check"), "ok");
    }
}

TEST_P(StoreMigration, AFailedUpdateLeavesVersionTwoWhole) {
    make_version_two();
    // A table of that name already there makes the update fail after the version's checks.
    raw("CREATE TABLE fetch_blocks (other TEXT)");

    // The constructor runs the update, so it is what throws, and no store object comes to be.
    EXPECT_THROW(store::RecordStore store(location_), store::StoreError);
    EXPECT_EQ(version(), "2");
    // The old rows are still there, 2 + 4 + 0 of them. The fetch_blocks counted next is the table
    // this test made, and nothing may have been copied into it.
    EXPECT_EQ(raw("SELECT count(*) FROM fetch_rows"), "6");
    EXPECT_EQ(raw("SELECT count(*) FROM fetch_blocks"), "0");
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreMigration,
                         testing::Values(Backend::sqlite, Backend::postgresql), backend_name);

}  // namespace
