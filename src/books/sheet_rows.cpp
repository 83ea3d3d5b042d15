/*
 * Walks a worksheet's XML once and gives each row to the sink as it ends. Start and end tags drive
 * a small state: the current row, the column of the current cell, its type and its collected text.
 * The text is interpreted only when the cell closes, because its type decides whether it is an
 * index into the shared strings, a boolean or plain text. One RegisterRow is reused for all rows,
 * so memory does not grow with the sheet.
 */
#include "books/sheet_rows.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "books/register_error.h"

namespace books {

namespace {

// "B7" → column 1 (from 0); nothing when the reference has no letters or too many.
std::optional<std::size_t> reference_column(std::string_view reference) {
    std::size_t column = 0;
    std::size_t letters = 0;
    while (letters < reference.size() && reference[letters] >= 'A' && reference[letters] <= 'Z') {
        // Base 26 with digits 1 to 26: "AA" is 1 * 26 + 1 = 27, returned as column 26.
        column = column * 26 + static_cast<std::size_t>(reference[letters] - 'A' + 1);
        if (++letters > 3) {
            return std::nullopt;
        }
    }
    // "XFD" gives 24 * 676 + 6 * 26 + 4 = 16384, the last one allowed; "XFE" is refused.
    if (letters == 0 || column > SheetRows::kMostColumns) {
        return std::nullopt;
    }
    return column - 1;
}

// Nothing for zero, signs, blanks or more than 9 digits; the length limit also keeps `n` from
// overflowing.
std::optional<std::size_t> positive_number(std::string_view text) {
    std::size_t n = 0;
    if (text.empty() || text.size() > 9) {
        return std::nullopt;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n == 0 ? std::nullopt : std::optional<std::size_t>(n);
}

// The last row of a dimension such as "A1:F1001".
std::optional<std::size_t> dimension_rows(std::string_view ref) {
    const auto colon = ref.find(':');
    // A sheet of one cell has a dimension without a colon, such as "A1", which gives 1.
    std::string_view last = colon == std::string_view::npos ? ref : ref.substr(colon + 1);
    while (!last.empty() && last.front() >= 'A' && last.front() <= 'Z') {
        last.remove_prefix(1);
    }
    return positive_number(last);
}

}  // namespace

void SheetRows::read(const std::string& member, const std::function<void(std::size_t)>& rows_hint) {
    XmlEntry xml(zip_, member);
    while (xml.next()) {
        if (xml.is_start("dimension")) {
            if (const auto rows = dimension_rows(xml.attribute("ref"))) {
                // The dimension is only the file's claim, so the hint is capped at what a sheet
                // can hold.
                rows_hint(std::min(*rows, kMostRows));
            }
        } else if (xml.is_start("row")) {
            start_row(xml.attribute("r"));
            // A self-closing element is ended here, at its start; the same goes for cells below.
            if (xml.is_empty_element()) {
                end_row();
            }
        } else if (xml.is_end("row")) {
            end_row();
        } else if (xml.is_start("c")) {
            start_cell(xml.attribute("r"), xml.attribute("t"));
            if (xml.is_empty_element()) {
                end_cell();
            }
        } else if (xml.is_end("c")) {
            end_cell();
        } else if (xml.is_start("v") || xml.is_start("t")) {
            // <v> holds a plain value or an index, <t> the text of an inline string. Text
            // elsewhere, such as a formula in <f>, is not collected.
            in_value_ = !xml.is_empty_element();
        } else if (xml.is_end("v") || xml.is_end("t")) {
            in_value_ = false;
        } else if (xml.is_start("rPh") && !xml.is_empty_element()) {
            ++phonetic_;
        } else if (xml.is_end("rPh")) {
            --phonetic_;
        } else if (in_value_ && phonetic_ == 0 && xml.is_text()) {
            // Appended, since an inline string may be split into several formatted runs.
            value_ += xml.text();
        }
    }
}

void SheetRows::start_row(std::string_view r) {
    const auto number = positive_number(r);
    // A row without a number follows the one before; `number` starts at 0, so the first such row
    // is 1.
    row_.number = number ? *number : row_.number + 1;
    // Counting the rows as well stops a sheet that repeats low row numbers without end.
    if (row_.number > kMostRows || ++rows_seen_ > kMostRows) {
        throw RegisterError(zip_.file(), "row " + std::to_string(row_.number),
                            "beyond the 1,048,576 rows a sheet holds");
    }
    row_.cells.clear();
    column_ = 0;
}

void SheetRows::end_row() {
    // The sink sees the shared row, which is cleared right after, so it must copy what it keeps.
    sink_(row_);
    row_.cells.clear();
}

void SheetRows::start_cell(std::string_view r, std::string type) {
    if (!r.empty()) {
        const auto column = reference_column(r);
        if (!column) {
            throw RegisterError(zip_.file(), "row " + std::to_string(row_.number),
                                "a cell reference \"" + std::string(r) + "\" that names no column");
        }
        // A cell without a reference keeps the column after the previous cell: after B7 it lands
        // in C7.
        column_ = *column;
    }
    // Needed for cells without a reference, whose column comes from counting and not from
    // reference_column.
    if (column_ >= kMostColumns) {
        throw RegisterError(zip_.file(), "row " + std::to_string(row_.number),
                            "a cell beyond the 16,384 columns a sheet holds");
    }
    type_ = std::move(type);
    value_.clear();
}

std::string SheetRows::cell_text() {
    if (type_ == "s") {
        const auto index = positive_number(value_);
        // positive_number refuses 0, a valid index, so "0" is taken separately. Any other
        // unreadable index becomes size(), which the next check rejects.
        const std::size_t i = value_ == "0" ? 0 : index ? *index : strings_.size();
        if (i >= strings_.size()) {
            throw RegisterError(zip_.file(), "cell " + cell_reference(column_, row_.number),
                                "a shared string that the workbook does not hold");
        }
        return std::string(strings_[i]);
    }
    if (type_ == "b") {
        return value_ == "1" ? "TRUE" : value_ == "0" ? "FALSE" : value_;
    }
    return std::move(value_);
}

void SheetRows::end_cell() {
    std::string text = cell_text();
    // Growing fills skipped columns with empty cells: A then D gives four cells. A cell that comes
    // out of order finds its place already there.
    if (row_.cells.size() <= column_) {
        row_.cells.resize(column_ + 1);
    }
    row_.cells[column_] = std::move(text);
    // cell_text may have moved the value out, which leaves it unspecified until cleared.
    value_.clear();
    ++column_;
}

}  // namespace books
