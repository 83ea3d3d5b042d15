#pragma once

#include <QSqlDatabase>
#include <QString>
#include <filesystem>

namespace store {

// Opens the SQLite file at path as the named connection of the calling thread: creates it
// for its owner alone when missing, refuses a newer version without writing, turns on the
// write-ahead journal and brings older tables up to date in one transaction.
// What the SQLite file does differently from a server lives here; the queries are the same.
// Loads Qt's SQLite driver on the calling thread and answers whether it is there.
bool load_sqlite_driver();

QSqlDatabase open_sqlite_file(const QString& connection, const std::filesystem::path& path);

}  // namespace store
