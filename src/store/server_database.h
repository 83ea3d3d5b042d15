#pragma once

#include <QSqlDatabase>
#include <QString>

#include "store/store_location.h"

namespace store {

// What a PostgreSQL server does differently from the SQLite file; the queries are the same.
// The schema version is the one row of the table schema_version.

// Loads Qt's PostgreSQL driver on the calling thread and answers whether it is there.
bool load_server_driver();

// Connects to the server as the named connection of the calling thread, without touching
// the tables. The password is the location's, or what libpq finds in ~/.pgpass.
QSqlDatabase connect_to_server(const QString& connection, const StoreLocation& location);

// connect_to_server, then refuses a newer version without writing and brings older tables up
// to date in one transaction, one machine at a time.
QSqlDatabase open_server_database(const QString& connection, const StoreLocation& location);

// The two-number keys of PostgreSQL's advisory locks, apart from any other program's.
inline constexpr int kLockClassMigration = 0x65776201;

}  // namespace store
