#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <string>

namespace store {

// A prepared statement whose every failure is a StoreError naming what was being done.
// Values are only ever bound, never written into the statement's text.
class SqlQuery {
  public:
    SqlQuery(const QSqlDatabase& database, const char* statement, const char* doing);

    SqlQuery& bind(const QString& name, const QVariant& value);
    // Runs the statement; reading it is by next() and value().
    SqlQuery& exec();
    bool next() { return query_.next(); }
    QVariant value(int column) const { return query_.value(column); }
    bool is_null(int column) const { return query_.isNull(column); }

  private:
    [[noreturn]] void fail() const;

    QSqlQuery query_;
    const char* doing_;
};

// Runs a statement that binds nothing, such as a pragma, and answers its first value.
QVariant run_statement(const QSqlDatabase& database, const char* statement, const char* doing);

}  // namespace store
