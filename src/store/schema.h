#pragma once

#include <QSqlDatabase>

namespace store {

// The version of the tables that this build reads and writes.
inline constexpr int kSchemaVersion = 4;

// Brings the tables from version `from` (0: none yet) to `to`, which tests set to make the
// tables of an earlier version. Runs inside the caller's transaction, so a failed step leaves
// the older version whole.
void migrate(const QSqlDatabase& database, int from, int to = kSchemaVersion);

// Throws a StoreError when the tables' version is newer than this build knows.
void refuse_newer(int version);

}  // namespace store
