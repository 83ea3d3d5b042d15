#include "store/transaction.h"

#include <QSqlQuery>

#include "store/sql_query.h"

namespace store {

// A writer takes SQLite's write lock at the start (waiting out the busy timeout), so two
// writers never both read first and then find that they cannot write.
Transaction::Transaction(const QSqlDatabase& database, Mode mode) : database_(database) {
    run_statement(database_, mode == Mode::write ? "BEGIN IMMEDIATE" : "BEGIN",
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
