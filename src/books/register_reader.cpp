#include "books/register_reader.h"

#include <algorithm>
#include <optional>

#include "books/amount_paise.h"
#include "books/csv_rows.h"
#include "books/document_date.h"
#include "books/register_error.h"
#include "books/register_kind.h"
#include "books/xlsx_rows.h"
#include "platform/quoted_list.h"
#include "platform/text_trim.h"

namespace books {

namespace {

constexpr std::size_t kHeaderSearchRows = 20;
constexpr std::size_t kMostRowsReserved = 1048576;  // a sheet's limit

struct Field {
    std::string_view key;
    std::string_view label;
    std::vector<std::string_view> names;
};

const std::array<Field, 5>& fields() {
    static const std::array<Field, 5> table = {{
        {"doc",
         "document number",
         {"Voucher No.", "Invoice No", "Invoice Number", "Bill No", "Doc No.", "Document No",
          "Document Number", "Voucher Number", "Bill Number"}},
        {"date",
         "date",
         {"Date", "Invoice Date", "Voucher Date", "Doc Date", "Document Date", "Bill Date"}},
        {"gstin",
         "counterparty GSTIN",
         {"GSTIN/UIN", "Party GSTIN", "GSTIN", "Customer GSTIN", "Supplier GSTIN", "To GSTIN",
          "From GSTIN", "Party GSTIN/UIN", "GSTIN of Party"}},
        {"taxable", "taxable value", {"Taxable Value", "Assessable Value", "Taxable Amount"}},
        {"total",
         "total value",
         {"Invoice Value", "Gross Total", "Total Invoice Value", "Total Value", "Total Amount",
          "Invoice Amount"}},
    }};
    return table;
}

enum FieldIndex : std::size_t { kDoc, kDate, kGstin, kTaxable, kTotal };

bool is_blank_row(const RegisterRow& row) {
    return std::all_of(row.cells.begin(), row.cells.end(), [](const std::string& c) {
        return platform::trim(c, platform::Spaces::blanks).empty();
    });
}

class RegisterBuilder {
  public:
    RegisterBuilder(const std::filesystem::path& file, RegisterKind kind,
                    const RegisterOptions& options)
        : file_(file), kind_(kind), options_(options) {}

    void reserve(std::size_t rows) { documents_.reserve(std::min(rows, kMostRowsReserved)); }

    void row(const RegisterRow& row) {
        if (is_blank_row(row)) {
            return;
        }
        ++non_blank_;
        if (!header_) {
            look_for_header(row);
        } else {
            add_document(row);
        }
    }

    std::vector<reconcile::Document> finish() {
        if (non_blank_ == 0) {
            throw RegisterError(file_,
                                "the register is empty; expected a header row and "
                                "documents");
        }
        if (!header_) {
            throw no_header_row();
        }
        // Shrinking copies the documents, twice the memory at that moment: only worth it when
        // the reserved rows (a line count, a sheet's dimension) were far more than documents.
        if (documents_.capacity() - documents_.size() > documents_.size() / 4) {
            documents_.shrink_to_fit();
        }
        return std::move(documents_);
    }

  private:
    std::optional<std::size_t> column_of(const Field& field, const RegisterRow& row) const {
        if (const auto mapped = options_.map.find(field.key); mapped != options_.map.end()) {
            const std::string_view name = mapped->second;
            return find_column(row.cells, std::span<const std::string_view>(&name, 1));
        }
        return find_column(row.cells, field.names);
    }

    std::string expected_names(const Field& field) const {
        if (const auto mapped = options_.map.find(field.key); mapped != options_.map.end()) {
            return "\"" + mapped->second + "\" (as mapped)";
        }
        platform::QuotedList names;
        for (auto n : field.names) {
            names.add(n);
        }
        return "one of " + names.text();
    }

    void look_for_header(const RegisterRow& row) {
        const auto& table = fields();
        const auto doc = column_of(table[kDoc], row);
        const auto date = column_of(table[kDate], row);
        const std::size_t filled = static_cast<std::size_t>(
            std::count_if(row.cells.begin(), row.cells.end(), [](const std::string& c) {
                return !platform::trim(c, platform::Spaces::blanks).empty();
            }));
        if (filled > widest_filled_) {
            widest_filled_ = filled;
            widest_row_ = row;
        }
        if (!doc || !date) {
            if (non_blank_ >= kHeaderSearchRows) {
                throw no_header_row();
            }
            return;
        }
        std::array<std::size_t, 5> columns{};
        for (std::size_t f = 0; f < table.size(); ++f) {
            const auto column = column_of(table[f], row);
            if (!column) {
                throw RegisterError(file_, row_place(row.number),
                                    "no " + std::string(table[f].label) + " column; expected " +
                                        expected_names(table[f]) + "; the headers are " +
                                        platform::quoted_cells(row.cells));
            }
            columns[f] = *column;
        }
        header_ = columns;
        headers_ = row.cells;
        widest_row_.cells.clear();
    }

    RegisterError no_header_row() const {
        const auto& table = fields();
        return RegisterError(
            file_, "no header row: none of the first " + std::to_string(kHeaderSearchRows) +
                       " rows names a " + std::string(table[kDoc].label) + " column (" +
                       expected_names(table[kDoc]) + ") and a date column (" +
                       expected_names(table[kDate]) + "); the fullest row's cells are " +
                       platform::quoted_cells(widest_row_.cells));
    }

    std::string row_place(std::size_t number) const {
        return (kind_ == RegisterKind::csv ? "line " : "row ") + std::to_string(number);
    }

    std::string cell_place(const RegisterRow& row, std::size_t column) const {
        if (kind_ == RegisterKind::xlsx) {
            return "cell " + cell_reference(column, row.number);
        }
        const std::string header = column < headers_.size() ? headers_[column] : "";
        return "line " + std::to_string(row.number) + ", column \"" +
               std::string(platform::trim(header, platform::Spaces::blanks)) + "\"";
    }

    std::string_view cell(const RegisterRow& row, std::size_t field) const {
        const std::size_t column = (*header_)[field];
        return column < row.cells.size()
                   ? platform::trim(row.cells[column], platform::Spaces::blanks)
                   : std::string_view{};
    }

    std::int64_t amount(const RegisterRow& row, std::size_t field) const {
        const std::string_view text = cell(row, field);
        if (const auto paise = parse_amount_paise(text)) {
            return *paise;
        }
        const std::string label(fields()[field].label);
        throw RegisterError(file_, cell_place(row, (*header_)[field]),
                            text.empty()
                                ? "an empty cell; expected the " + label
                                : "\"" + std::string(text) + "\" is not an amount; " +
                                      "expected the " + label + " in rupees, e.g. 1,23,456.78");
    }

    void add_document(const RegisterRow& row) {
        const std::string_view number = cell(row, kDoc);
        const std::string_view date_text = cell(row, kDate);
        if (number.empty() && date_text.empty()) {
            return;  // a total or a note, not a document
        }
        if (number.empty()) {
            throw RegisterError(file_, cell_place(row, (*header_)[kDoc]),
                                "an empty cell; expected the document number");
        }
        const auto date = parse_document_date(date_text);
        if (!date) {
            throw RegisterError(
                file_, cell_place(row, (*header_)[kDate]),
                (date_text.empty() ? "an empty cell"
                                   : "\"" + std::string(date_text) + "\" is not a date") +
                    "; expected DD/MM/YYYY, DD-MM-YYYY, DD-Mon-YYYY or an Excel date");
        }
        reconcile::Document document;
        document.number = number;
        document.date = *date;
        document.gstin = cell(row, kGstin);
        document.taxable_paise = amount(row, kTaxable);
        document.total_paise = amount(row, kTotal);
        document.source_row = row.number;
        documents_.push_back(std::move(document));
    }

    const std::filesystem::path& file_;
    RegisterKind kind_;
    const RegisterOptions& options_;
    std::size_t non_blank_ = 0;
    std::optional<std::array<std::size_t, 5>> header_;
    std::vector<std::string> headers_;
    RegisterRow widest_row_;
    std::size_t widest_filled_ = 0;
    std::vector<reconcile::Document> documents_;
};

}  // namespace

std::vector<reconcile::Document> read_register(const std::filesystem::path& file,
                                               const RegisterOptions& options) {
    const RegisterKind kind = register_kind(file);
    RegisterBuilder builder(file, kind, options);
    const RowSink sink = [&](const RegisterRow& row) { builder.row(row); };
    if (kind == RegisterKind::csv) {
        builder.reserve(count_csv_lines(file));
        read_csv_rows(file, sink);
    } else {
        read_xlsx_rows(file, options.sheet, sink, [&](std::size_t rows) { builder.reserve(rows); });
    }
    return builder.finish();
}

}  // namespace books
