/*
 * Turns a failed prepare, exec or single statement into a StoreError that begins with the caller's
 * words for what was being done; bind and exec return the query itself, so calls can be chained.
 */
#include "store/sql_query.h"

#include <QSqlError>

#include "store/store_error.h"

namespace store {

SqlQuery::SqlQuery(const QSqlDatabase& database, const char* statement, const char* doing)
    : query_(database), doing_(doing) {
    // Rows can then be read once, first to last, which spares Qt from caching them.
    query_.setForwardOnly(true);
    if (!query_.prepare(QString::fromUtf8(statement))) {
        fail();
    }
}

SqlQuery& SqlQuery::bind(const QString& name, const QVariant& value) {
    query_.bindValue(name, value);
    return *this;
}

SqlQuery& SqlQuery::exec() {
    if (!query_.exec()) {
        fail();
    }
    return *this;
}

void SqlQuery::fail() const {
    throw StoreError(std::string(doing_) + ": " + query_.lastError().text().toStdString());
}

// Not prepared: PostgreSQL prepares only queries and changes of rows, not BEGIN or CREATE.
QVariant run_statement(const QSqlDatabase& database, const char* statement, const char* doing) {
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (!query.exec(QString::fromUtf8(statement))) {
        throw StoreError(std::string(doing) + ": " + query.lastError().text().toStdString());
    }
    // A statement that yields no row, such as LOCK TABLE, gives an invalid QVariant.
    return query.next() ? query.value(0) : QVariant();
}

}  // namespace store
