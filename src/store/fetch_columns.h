#pragma once

#include <QString>
#include <QVariant>
#include <chrono>
#include <string>
#include <string_view>

#include "harvest/table/table_result.h"
#include "store/chunk_key.h"
#include "store/sql_query.h"

namespace store {

// The fetches table's values as the store writes and reads them back.

// YYYY-MM-DD, so that text order is date order.
QString day_text(std::chrono::year_month_day day);
std::chrono::year_month_day parse_day(const QString& text);

// A failed answer has no text: it is never recorded (std::invalid_argument).
QString kind_text(harvest::TableResult::Kind kind);
harvest::TableResult::Kind parse_kind(const QString& text);

// Seconds since 1970 UTC.
QVariant time_value(std::chrono::sys_seconds time);
std::chrono::sys_seconds seconds(const QVariant& value);

// Binds :account, :family, :first_day and :last_day.
SqlQuery& bind_chunk(SqlQuery& query, const ChunkKey& chunk);

// The condition whose values bind_chunk binds, on the columns of `table` (an alias, or none):
// the chunk itself, or with ChunkMatch::within every chunk inside its days.
enum class ChunkMatch { same, within };
std::string chunk_condition(ChunkMatch match = ChunkMatch::same, std::string_view table = {});

}  // namespace store
