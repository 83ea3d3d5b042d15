#pragma once

#include <QSqlDatabase>
#include <string>

namespace store {

// The SQL that differs between the two databases; every other statement is shared.
enum class Dialect { sqlite, postgresql };

Dialect dialect_of(const QSqlDatabase& database);

// A schema statement with its type placeholders replaced: {id} the table's own key,
// {integer} a 64-bit whole number, {blob} bytes.
std::string in_dialect(const char* statement, Dialect dialect);

}  // namespace store
