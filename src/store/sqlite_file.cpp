#include "store/sqlite_file.h"

#include <QSqlError>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/private_files.h"
#include "store/schema.h"
#include "store/sql_query.h"
#include "store/store_error.h"
#include "store/transaction.h"

namespace store {

namespace {

// Another writer is waited for this long before a write fails.
constexpr const char* kConnectOptions = "QSQLITE_BUSY_TIMEOUT=10000";

// A new file is made with the owner's mode before SQLite sees it; SQLite gives its journal
// files the mode of the database file.
void create_private_file_if_missing(const std::filesystem::path& path) {
    std::FILE* file = platform::create_private_file(path);
    if (file != nullptr) {
        std::fclose(file);
    } else if (errno != EEXIST) {
        throw StoreError(std::string("cannot create the file: ") + std::strerror(errno));
    }
}

int version_of(const QSqlDatabase& db) {
    return run_statement(db, "PRAGMA user_version", "cannot read").toInt();
}

const char* const kDriver = "QSQLITE";

}  // namespace

bool load_sqlite_driver() {
    const QString name = QStringLiteral("ewaybill-store-driver");
    const bool valid = QSqlDatabase::addDatabase(QString::fromLatin1(kDriver), name).isValid();
    QSqlDatabase::removeDatabase(name);
    return valid;
}

QSqlDatabase open_sqlite_file(const QString& connection, const std::filesystem::path& path) {
    create_private_file_if_missing(path);
    QSqlDatabase db = QSqlDatabase::addDatabase(QString::fromLatin1(kDriver), connection);
    if (!db.isValid()) {
        throw StoreError("Qt's SQLite driver is missing (libqt6sql6-sqlite)");
    }
    db.setDatabaseName(QString::fromStdString(path.string()));
    db.setConnectOptions(QString::fromLatin1(kConnectOptions));
    if (!db.open()) {
        throw StoreError("cannot open: " + db.lastError().text().toStdString());
    }
    // Nothing is written before the version is known to be one this build understands.
    const int version = version_of(db);
    refuse_newer(version);
    // Blocks of rows span fewer pages, each looked up on its own. It takes effect only on a
    // file with nothing in it yet, before the journal is set.
    run_statement(db, "PRAGMA page_size = 16384", "cannot set the page size");
    if (run_statement(db, "PRAGMA journal_mode", "cannot read").toString() != "wal" &&
        run_statement(db, "PRAGMA journal_mode = WAL", "cannot set the journal").toString() !=
            "wal") {
        throw StoreError("cannot use a write-ahead journal");
    }
    // With the write-ahead journal a commit still survives the process being killed; only a
    // power cut may lose the last ones, never the file's consistency.
    run_statement(db, "PRAGMA synchronous = NORMAL", "cannot set the sync mode");
    if (version < kSchemaVersion) {
        Transaction transaction(db, Transaction::Mode::write);
        // Another connection may have updated it while this one waited for the lock.
        if (const int now = version_of(db); now < kSchemaVersion) {
            migrate(db, now);
            // A pragma takes no bound value; the number is this build's own.
            const std::string set = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
            run_statement(db, set.c_str(), "cannot set the version");
        }
        transaction.commit();
    }
    return db;
}

}  // namespace store
