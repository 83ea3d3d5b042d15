/*
 * Gathers facts about each column from its cells, then answers from them what type the column has,
 * how wide it is and how a cell is stored. It takes two passes: every cell has to be added before
 * the first question, since one later cell can turn a typed column back into text. Cells are not
 * kept, so typing one parses its text again.
 */
#include "harvest/output/column_typing.h"

#include <algorithm>

#include "harvest/output/amount_text.h"

namespace harvest {

namespace {

// The autofilter button sits over the right end of a header cell.
constexpr std::size_t kFilterButtonWidth = 2;
constexpr std::size_t kPadding = 1;

}  // namespace

// Counts the bytes that do not continue a UTF-8 character (10xxxxxx), so a three-byte rupee sign
// counts once.
std::size_t text_width(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

ColumnTyping::Column& ColumnTyping::column_at(std::size_t column) {
    if (column >= columns_.size()) {
        columns_.resize(column + 1);
    }
    return columns_[column];
}

void ColumnTyping::add_header_cell(std::size_t column, std::string_view cell) {
    auto& c = column_at(column);
    c.header_width = std::max(c.header_width, text_width(cell) + kFilterButtonWidth);
}

void ColumnTyping::add_cell(std::size_t column, std::string_view cell) {
    // Fetched before the empty check, so a column of blank cells still exists and gets a width.
    auto& c = column_at(column);
    if (cell.empty()) {
        return;
    }
    c.has_value = true;
    c.text_width = std::max(c.text_width, text_width(cell));
    // Once a cell fails, the flag stays false and later cells skip this parse.
    if (c.all_amounts) {
        if (auto amount = parse_amount_text(cell)) {
            c.any_marked = c.any_marked || amount->marked;
            c.amount_width = std::max(c.amount_width, amount->shown_width);
        } else {
            c.all_amounts = false;
        }
    }
    if (c.all_dates) {
        if (auto date = parse_date_time_text(cell)) {
            c.date_width = std::max(c.date_width, date->shown_width);
        } else {
            c.all_dates = false;
        }
    }
}

ColumnKind ColumnTyping::kind(std::size_t column) const {
    // Both type flags start out true, so without the has_value check a column of blanks would pass
    // for dates.
    if (column >= columns_.size() || !columns_[column].has_value) {
        return ColumnKind::empty;
    }
    const auto& c = columns_[column];
    if (c.all_dates) {
        return ColumnKind::date_time;
    }
    // Bare digits such as 12345 parse as amounts, but a column holding nothing else stays text, as
    // identifiers should.
    if (c.all_amounts && c.any_marked) {
        return ColumnKind::amount;
    }
    return ColumnKind::text;
}

double ColumnTyping::width(std::size_t column) const {
    if (column >= columns_.size()) {
        return 0;
    }
    const auto& c = columns_[column];
    std::size_t cells = 0;
    switch (kind(column)) {
        case ColumnKind::empty:
            break;
        case ColumnKind::text:
            cells = c.text_width;
            break;
        case ColumnKind::amount:
            cells = c.amount_width;
            break;
        case ColumnKind::date_time:
            cells = c.date_width;
            break;
    }
    // A 10-character header over narrower cells gives 10 + 2 + 1 = 13; the clamp then bounds the
    // result.
    const auto widest = std::max(c.header_width, cells) + kPadding;
    return std::clamp(static_cast<double>(widest), kMinColumnWidth, kMaxColumnWidth);
}

TypedCell ColumnTyping::type_cell(std::size_t column, std::string_view cell) const {
    if (cell.empty()) {
        return {};
    }
    // The column's kind decides, not the cell: "1,200" in a text column is stored as text.
    switch (kind(column)) {
        case ColumnKind::amount:
            if (auto amount = parse_amount_text(cell)) {
                return {TypedCell::Kind::amount, amount->value, {}};
            }
            break;
        case ColumnKind::date_time:
            if (auto date = parse_date_time_text(cell)) {
                return {TypedCell::Kind::date_time, date->serial, date->shape};
            }
            break;
        default:
            break;
    }
    // A cell the column's type does not read stays text.
    return {TypedCell::Kind::text, 0, {}};
}

}  // namespace harvest
