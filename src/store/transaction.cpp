#include "store/transaction.h"

#include <QSqlQuery>

#include "store/dialect.h"
#include "store/sql_query.h"

namespace store {

namespace {

// On SQLite a writer takes the write lock at the start (waiting out the busy timeout), so two
// writers never both read first and then find that they cannot write. On PostgreSQL writers
// lock only the rows they touch, and a reader asks for one snapshot of all it reads.
const char* begin_statement(Dialect dialect, Transaction::Mode mode) {
    const bool write = mode == Transaction::Mode::write;
    if (dialect == Dialect::postgresql) {
        return write ? "BEGIN" : "BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY";
    }
    return write ? "BEGIN IMMEDIATE" : "BEGIN";
}

}  // namespace

Transaction::Transaction(const QSqlDatabase& database, Mode mode) : database_(database) {
    run_statement(database_, begin_statement(dialect_of(database_), mode),
                  "cannot begin a transaction");
}

Transaction::~Transaction() {
    if (open_) {
        QSqlQuery(database_).exec(QStringLiteral("ROLLBACK"));
    }
}

void Transaction::commit() {
    run_statement(database_, "COMMIT", "cannot commit");
    open_ = false;
}

}  // namespace store
