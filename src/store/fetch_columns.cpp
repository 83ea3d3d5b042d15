/*
 * Converts chunk keys, days, answer kinds and times between their C++ types and the values kept in
 * the database. Each writer has a reader that undoes it, and a day or kind that cannot be read
 * back raises StoreError. bind_chunk and chunk_condition belong together: the placeholders named
 * in the condition are the ones bound.
 */
#include "store/fetch_columns.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "store/store_error.h"

namespace store {

using Kind = harvest::TableResult::Kind;

QString day_text(std::chrono::year_month_day day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return QString::fromLatin1(text);
}

std::chrono::year_month_day parse_day(const QString& text) {
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    const std::string bytes = text.toStdString();
    // %u reads decimal digits and accepts leading zeros, so "2024-03-05" gives 2024, 3 and 5.
    if (std::sscanf(bytes.c_str(), "%d-%u-%u", &year, &month, &day) != 3) {
        throw StoreError("a recorded day is damaged: " + bytes);
    }
    return {std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
}

QString kind_text(Kind kind) {
    switch (kind) {
        case Kind::table:
            return QStringLiteral("table");
        case Kind::empty:
            return QStringLiteral("empty");
        case Kind::no_record:
            return QStringLiteral("no_record");
        // Goes on to the throw below, as does a value that is none of the enumerators.
        case Kind::failed:
            break;
    }
    throw std::invalid_argument("a failed chunk is not recorded");
}

Kind parse_kind(const QString& text) {
    // Comparing with kind_text keeps reading and writing in step. Kind::failed must stay out of
    // this list, because kind_text throws for it.
    for (const Kind kind : {Kind::table, Kind::empty, Kind::no_record}) {
        if (text == kind_text(kind)) {
            return kind;
        }
    }
    throw StoreError("a recorded answer kind is damaged: " + text.toStdString());
}

QVariant time_value(std::chrono::sys_seconds time) {
    return QVariant::fromValue<qint64>(time.time_since_epoch().count());
}

std::chrono::sys_seconds seconds(const QVariant& value) {
    return std::chrono::sys_seconds{std::chrono::seconds{value.toLongLong()}};
}

SqlQuery& bind_chunk(SqlQuery& query, const ChunkKey& chunk) {
    return query.bind(QStringLiteral(":account"), QString::fromStdString(chunk.account))
        .bind(QStringLiteral(":family"), QString::fromStdString(chunk.family))
        .bind(QStringLiteral(":first_day"), day_text(chunk.first_day))
        .bind(QStringLiteral(":last_day"), day_text(chunk.last_day));
}

std::string chunk_condition(ChunkMatch match, std::string_view table) {
    const std::string column = table.empty() ? std::string() : std::string(table) + ".";
    const bool same = match == ChunkMatch::same;
    // Days are compared as text, which works because day_text pads them with zeros. For 2024-04-01
    // to 2024-04-30, within matches a chunk of 2024-04-10 to 2024-04-19 but not one of 2024-03-25
    // to 2024-04-05, which starts too early.
    return column + "account = :account AND " + column + "family = :family AND " + column +
           (same ? "first_day = :first_day AND " : "first_day >= :first_day AND ") + column +
           (same ? "last_day = :last_day" : "last_day <= :last_day");
}

}  // namespace store
