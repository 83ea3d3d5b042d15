#include "store/sql_query.h"

#include <QSqlError>

#include "store/store_error.h"

namespace store {

SqlQuery::SqlQuery(const QSqlDatabase& database, const char* statement, const char* doing)
    : query_(database), doing_(doing) {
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

QVariant run_statement(const QSqlDatabase& database, const char* statement, const char* doing) {
    SqlQuery query(database, statement, doing);
    query.exec();
    return query.next() ? query.value(0) : QVariant();
}

}  // namespace store
