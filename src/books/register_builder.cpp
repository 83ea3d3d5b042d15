/*
 * Collects documents from rows pushed in one at a time. Until the header is found, each non-blank
 * row goes to header_; after that, each is checked for width and read through the columns header_
 * has settled. Cells that do not read throw RegisterError with their place, so one bad cell ends
 * the whole register. Call reserve before the rows, if at all, and finish once after the last row,
 * as it moves the documents out.
 */
#include "books/register_builder.h"

#include <algorithm>

#include "books/amount_paise.h"
#include "platform/text_trim.h"

namespace books {

namespace {

constexpr std::size_t kMostRowsReserved = 1048576;  // a sheet's limit
constexpr std::string_view kDateForms = "DD/MM/YYYY, DD-MM-YYYY, DD-Mon-YYYY or YYYY-MM-DD";

// A row with no cells at all counts as blank too.
bool is_blank_row(const RegisterRow& row) {
    return std::all_of(row.cells.begin(), row.cells.end(), [](const std::string& c) {
        return platform::trim(c, platform::Spaces::blanks).empty();
    });
}

// Loose on purpose of wording only: "1.2.3" passes as well, but the result just picks the error
// message in date().
bool is_plain_number(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789.") == std::string_view::npos;
}

}  // namespace

// The path is held by reference, here and in header_, and header_ holds the options so too: both
// must outlive the builder.
RegisterBuilder::RegisterBuilder(const std::filesystem::path& file, RegisterKind kind,
                                 const RegisterOptions& options, std::optional<DateSystem> serials)
    : file_(file), kind_(kind), serials_(serials), header_(file, kind, options) {}

void RegisterBuilder::reserve(std::size_t rows) {
    // The count may be far above the documents that follow, so the room set aside is capped; the
    // vector still grows past it if needed.
    documents_.reserve(std::min(rows, kMostRowsReserved));
}

void RegisterBuilder::row(const RegisterRow& row) {
    if (is_blank_row(row)) {
        return;
    }
    // Counts from 1 and includes the header row itself; header_ compares it with its search limit.
    ++non_blank_;
    if (!header_.found()) {
        header_.take(row, non_blank_);
        return;
    }
    // The width is checked before any cell is read, so a split amount is not read under the wrong
    // column.
    check_width(row);
    add_document(row);
}

std::vector<Document> RegisterBuilder::finish() {
    if (non_blank_ == 0) {
        throw RegisterError(file_, "the register is empty; expected a header row and documents");
    }
    if (!header_.found()) {
        throw header_.no_header_row();
    }
    // Shrinking copies the documents, twice the memory at that moment: only worth it when the
    // reserved rows (a line count, a sheet's dimension) were far more than documents.
    if (documents_.capacity() - documents_.size() > documents_.size() / 4) {
        // Room for 1300 with 1000 documents is shrunk, as 300 is over a quarter of 1000; room for
        // 1250 is kept.
        documents_.shrink_to_fit();
    }
    // A member is not moved on return by itself; without std::move the whole list would be copied.
    return std::move(documents_);
}

// Cells beyond the header shift nothing a sheet holds, but in a CSV file they mean a cell was
// split, most often an amount's grouping comma outside quotes: no column can be trusted.
void RegisterBuilder::check_width(const RegisterRow& row) const {
    // Trailing blank cells do not count. Under a header of 5 cells, a last amount split as 10 and
    // 000.00 fills 6 and is refused.
    const std::size_t width = filled_width(row.cells);
    if (kind_ != RegisterKind::csv || width <= header_.width()) {
        return;
    }
    throw RegisterError(
        file_, header_.row_place(row.number),
        std::to_string(width) + " cells where the header (line " + std::to_string(header_.line()) +
            ") has " + std::to_string(header_.width()) +
            "; most likely an amount with a grouping comma that is not in quotes, such as "
            "10,000.00: export the register with quoted cells, or amounts without grouping");
}

// A row shorter than the header reads as empty cells, not as an error here. The view points into
// `row`, so it must not be kept beyond it.
std::string_view RegisterBuilder::cell(const RegisterRow& row, RegisterField field) const {
    const std::size_t column = header_.column(field);
    return column < row.cells.size() ? platform::trim(row.cells[column], platform::Spaces::blanks)
                                     : std::string_view{};
}

std::chrono::year_month_day RegisterBuilder::date(const RegisterRow& row) const {
    const std::string_view text = cell(row, kDateField);
    auto date = parse_document_date(text);
    // The written forms come first; a serial is tried only for a workbook, where serials_ is set.
    if (!date && serials_) {
        date = parse_excel_serial(text, *serials_);
    }
    if (date) {
        return *date;
    }
    std::string problem = "an empty cell";
    if (!text.empty()) {
        problem = '"';
        problem.append(text).append(is_plain_number(text) && !serials_
                                        ? "\" is a plain number, not a date"
                                        : "\" is not a date");
    }
    throw RegisterError(
        file_, header_.cell_place(row, header_.column(kDateField)),
        problem + "; expected " + std::string(kDateForms) + (serials_ ? " or an Excel date" : ""));
}

std::int64_t RegisterBuilder::amount(const RegisterRow& row, RegisterField field) const {
    const std::string_view text = cell(row, field);
    if (const auto paise = parse_amount_paise(text)) {
        return *paise;
    }
    const std::string label(header_.label(field));
    throw RegisterError(file_, header_.cell_place(row, header_.column(field)),
                        text.empty()
                            ? "an empty cell; expected the " + label
                            : "\"" + std::string(text) + "\" is not an amount; " + "expected the " +
                                  label + " in rupees, e.g. 1,23,456.78");
}

void RegisterBuilder::add_document(const RegisterRow& row) {
    const std::string_view number = cell(row, kDocField);
    if (number.empty() && cell(row, kDateField).empty()) {
        return;  // a total or a note, not a document
    }
    // A date without a number is refused, since skipping the row would silently lose a document. A
    // number without a date gets as far as date(), which throws for the empty cell.
    if (number.empty()) {
        throw RegisterError(file_, header_.cell_place(row, header_.column(kDocField)),
                            "an empty cell; expected the document number");
    }
    // An empty gstin is accepted. The type stays invoice and source_file stays 0, which
    // read_registers sets when there are several files.
    Document document;
    document.number = number;
    document.date = date(row);
    document.gstin = cell(row, kGstinField);
    document.taxable_paise = amount(row, kTaxableField);
    document.total_paise = amount(row, kTotalField);
    document.source_row = row.number;
    documents_.push_back(std::move(document));
}

}  // namespace books
