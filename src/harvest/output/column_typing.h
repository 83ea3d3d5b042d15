#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "harvest/output/date_time_text.h"

namespace harvest {

enum class ColumnKind { empty, text, amount, date_time };

struct TypedCell {
    enum class Kind { empty, text, amount, date_time };
    Kind kind = Kind::empty;
    double number = 0;    // the amount, or the Excel day number
    DateTimeShape shape;  // for date_time
};

// Decides from every data cell of a column how its cells go into a sheet: a column is typed
// only when each of its non-empty cells parses as that type, and holds amounts only when one of
// them at least carries a decimal point, a grouping comma or a currency mark. Header cells only
// widen the column. Knows nothing of how the table is stored.
class ColumnTyping {
  public:
    void add_header_cell(std::size_t column, std::string_view cell);
    void add_cell(std::size_t column, std::string_view cell);

    std::size_t columns() const { return columns_.size(); }
    ColumnKind kind(std::size_t column) const;
    // In characters: the widest cell as shown, within Excel's default width and kMaxColumnWidth.
    double width(std::size_t column) const;

    // How one cell of the column goes into the sheet.
    TypedCell type_cell(std::size_t column, std::string_view cell) const;

    static constexpr double kMinColumnWidth = 8.43;
    static constexpr double kMaxColumnWidth = 50;

  private:
    struct Column {
        bool has_value = false;
        bool all_amounts = true;
        bool any_marked = false;
        bool all_dates = true;
        std::size_t header_width = 0;
        std::size_t text_width = 0;
        std::size_t amount_width = 0;
        std::size_t date_width = 0;
    };
    Column& column_at(std::size_t column);

    std::vector<Column> columns_;
};

// Characters (code points) in UTF-8 text.
std::size_t text_width(std::string_view text);

}  // namespace harvest
