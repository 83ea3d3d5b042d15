/*
 * Looks for the header row and remembers which column holds each field. Rows are passed to take in
 * order until it returns true; only then do the columns, width and line mean anything. Along the
 * way it keeps the fullest row seen, so that a failed search can show what the register did
 * contain. Afterwards its place and label methods serve the messages of RegisterBuilder.
 */
#include "books/register_header.h"

#include <algorithm>
#include <span>

#include "platform/quoted_list.h"
#include "platform/text_trim.h"

namespace books {

namespace {

std::size_t filled_count(const std::vector<std::string>& cells) {
    return static_cast<std::size_t>(std::count_if(
        cells.begin(), cells.end(),
        [](const std::string& c) { return !platform::trim(c, platform::Spaces::blanks).empty(); }));
}

}  // namespace

// Only blanks at the end are dropped: cells A, blank, B, blank give 3, where filled_count gives 2.
std::size_t filled_width(const std::vector<std::string>& cells) {
    std::size_t width = cells.size();
    while (width > 0 && platform::trim(cells[width - 1], platform::Spaces::blanks).empty()) {
        --width;
    }
    return width;
}

// File and options are kept by reference and must outlive this object.
RegisterHeader::RegisterHeader(const std::filesystem::path& file, RegisterKind kind,
                               const RegisterOptions& options)
    : file_(file), kind_(kind), options_(options), fields_(register_fields(options.side)) {}

std::optional<std::size_t> RegisterHeader::column_of(const FieldNames& field,
                                                     const RegisterRow& row) const {
    // A mapped name replaces the usual ones entirely: if that header is missing, the usual names
    // are not tried.
    if (const auto mapped = options_.map.find(field.key); mapped != options_.map.end()) {
        const std::string_view name = mapped->second;
        return find_column(row.cells, std::span<const std::string_view>(&name, 1));
    }
    return find_column(row.cells, field.names);
}

std::string RegisterHeader::expected_names(const FieldNames& field) const {
    if (const auto mapped = options_.map.find(field.key); mapped != options_.map.end()) {
        return "\"" + mapped->second + "\" (as mapped)";
    }
    platform::QuotedList names;
    for (auto n : field.names) {
        names.add(n);
    }
    return "one of " + names.text();
}

bool RegisterHeader::take(const RegisterRow& row, std::size_t non_blank) {
    // Only a strictly fuller row replaces the kept one, so the first of equals stays.
    if (const std::size_t filled = filled_count(row.cells); filled > fullest_filled_) {
        fullest_filled_ = filled;
        fullest_row_ = row.cells;
    }
    // Both columns are required, so a title row with just a "Date" cell is passed over.
    if (!column_of(fields_[kDocField], row) || !column_of(fields_[kDateField], row)) {
        // The 20th non-blank row is still examined; the search gives up only when that one fails
        // too.
        if (non_blank >= kSearchRows) {
            throw no_header_row();
        }
        return false;
    }
    // A row with number and date columns is taken as the header for good, so another missing field
    // is an error here, not a reason to search on. found_ is set only after all five columns are
    // known.
    for (std::size_t f = 0; f < fields_.size(); ++f) {
        const auto column = column_of(fields_[f], row);
        if (!column) {
            throw RegisterError(file_, row_place(row.number),
                                "no " + std::string(fields_[f].label) + " column; expected " +
                                    expected_names(fields_[f]) + "; the headers are " +
                                    platform::quoted_cells(row.cells));
        }
        columns_[f] = *column;
    }
    found_ = true;
    // The headers are copied because cell_place needs their text long after this row is gone.
    headers_ = row.cells;
    line_ = row.number;
    width_ = filled_width(row.cells);
    fullest_row_.clear();
    return true;
}

// Returns the error instead of throwing it, so that take can throw it at the search limit and
// RegisterBuilder::finish when the rows run out earlier.
RegisterError RegisterHeader::no_header_row() const {
    return RegisterError(file_, "no header row: none of the first " + std::to_string(kSearchRows) +
                                    " rows names a " + std::string(fields_[kDocField].label) +
                                    " column (" + expected_names(fields_[kDocField]) +
                                    ") and a date column (" + expected_names(fields_[kDateField]) +
                                    "); the fullest row's cells are " +
                                    platform::quoted_cells(fullest_row_));
}

std::string_view RegisterHeader::label(RegisterField field) const {
    return fields_[field].label;
}

std::string RegisterHeader::row_place(std::size_t number) const {
    return (kind_ == RegisterKind::csv ? "line " : "row ") + std::to_string(number);
}

std::string RegisterHeader::cell_place(const RegisterRow& row, std::size_t column) const {
    if (kind_ == RegisterKind::xlsx) {
        return "cell " + cell_reference(column, row.number);
    }
    // The guard gives an empty name, not an access out of range, for a column past the headers.
    const std::string header = column < headers_.size() ? headers_[column] : "";
    return "line " + std::to_string(row.number) + ", column \"" +
           std::string(platform::trim(header, platform::Spaces::blanks)) + "\"";
}

}  // namespace books
