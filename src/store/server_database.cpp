#include "store/server_database.h"

#include <QSqlError>
#include <string>

#include "store/schema.h"
#include "store/sql_query.h"
#include "store/store_error.h"
#include "store/transaction.h"

namespace store {

namespace {

const char* const kDriver = "QPSQL";

// A server that does not answer fails the run's start after this long, not the TCP timeout.
constexpr const char* kConnectOptions = "connect_timeout=10";

int version_of(const QSqlDatabase& db) {
    // A scan of the catalog, not to_regclass: that one may answer from the session's cache,
    // which misses a table that another session made while this one waited for the lock.
    if (run_statement(db,
                      "SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_tables"
                      " WHERE schemaname = current_schema() AND tablename = 'schema_version')",
                      "cannot read the version")
            .toBool()) {
        return run_statement(db, "SELECT max(version) FROM schema_version",
                             "cannot read the version")
            .toInt();
    }
    return 0;
}

}  // namespace

bool load_server_driver() {
    const QString name = QStringLiteral("ewaybill-store-server-driver");
    const bool valid = QSqlDatabase::addDatabase(QString::fromLatin1(kDriver), name).isValid();
    QSqlDatabase::removeDatabase(name);
    return valid;
}

QSqlDatabase connect_to_server(const QString& connection, const StoreLocation& location) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QString::fromLatin1(kDriver), connection);
    if (!db.isValid()) {
        throw StoreError("Qt's PostgreSQL driver is missing (libqt6sql6-psql)");
    }
    const ServerAddress& server = location.server();
    db.setHostName(QString::fromStdString(server.host));
    db.setPort(server.port);
    db.setUserName(QString::fromStdString(server.user));
    db.setDatabaseName(QString::fromStdString(server.database));
    if (location.password()) {
        db.setPassword(QString::fromStdString(*location.password()));
    }
    // Qt hands these to libpq, ';' parting them; the URL's reader let no ';' or blank in.
    std::string options = kConnectOptions;
    if (!server.sslmode.empty()) {
        options += ";sslmode=" + server.sslmode;
    }
    if (!server.sslrootcert.empty()) {
        options += ";sslrootcert=" + server.sslrootcert;
    }
    db.setConnectOptions(QString::fromStdString(options));
    if (!db.open()) {
        throw StoreError("cannot connect: " + db.lastError().text().toStdString());
    }
    return db;
}

QSqlDatabase open_server_database(const QString& connection, const StoreLocation& location) {
    QSqlDatabase db = connect_to_server(connection, location);
    // Nothing is written before the version is known to be one this build understands.
    refuse_newer(version_of(db));
    if (version_of(db) < kSchemaVersion) {
        Transaction transaction(db, Transaction::Mode::write);
        // Two machines starting on a new database would both create the tables; the second
        // waits here until the first has committed, then finds them made.
        SqlQuery(db, "SELECT pg_advisory_xact_lock(:class, 0)", "cannot lock the tables")
            .bind(QStringLiteral(":class"), kLockClassMigration)
            .exec();
        const int now = version_of(db);
        refuse_newer(now);
        if (now < kSchemaVersion) {
            migrate(db, now);
            run_statement(db,
                          "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)",
                          "cannot set the version");
            run_statement(db, "DELETE FROM schema_version", "cannot set the version");
            SqlQuery(db, "INSERT INTO schema_version (version) VALUES (:version)",
                     "cannot set the version")
                .bind(QStringLiteral(":version"), kSchemaVersion)
                .exec();
        }
        transaction.commit();
    }
    return db;
}

}  // namespace store
