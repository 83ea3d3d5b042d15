/*
 * Writes a workbook through libxlsxwriter with a cursor that only moves forward: start_sheet puts
 * it at the top left, next_row moves it down and each cell call moves it one column right.
 * Constant-memory mode needs this order, since a row that has been left is already on disk and
 * cannot be changed. Sheets are therefore finished one at a time, and close must come last. A
 * workbook destroyed without close is discarded.
 */
#include "reconcile/typed_workbook.h"

#include <xlsxwriter.h>

#include <cstdio>
#include <stdexcept>

#include "harvest/output/amount_text.h"
#include "harvest/output/sheet_text.h"
#include "harvest/output/workbook_parts.h"

namespace reconcile {

TypedWorkbook::TypedWorkbook(const std::filesystem::path& file) {
    workbook_ = harvest::start_workbook(file, temp_folder_);
    bold_ = workbook_add_format(workbook_);
    format_set_bold(bold_);
    amount_ = workbook_add_format(workbook_);
    format_set_num_format(amount_, harvest::kAmountFormat);
}

TypedWorkbook::~TypedWorkbook() {
    if (workbook_ == nullptr) {
        return;
    }
    // libxlsxwriter frees an unwritten workbook but leaves its row files open.
    for (auto* sheet : sheets_) {
        if (sheet->optimize_tmpfile != nullptr) {
            std::fclose(sheet->optimize_tmpfile);
            // Both pointers are cleared because the stream is closed now, while the sheet itself
            // lives on until lxw_workbook_free.
            sheet->optimize_tmpfile = nullptr;
            sheet->file = nullptr;
        }
    }
    lxw_workbook_free(workbook_);
}

void TypedWorkbook::start_sheet(std::string_view name) {
    sheet_ = harvest::add_worksheet(workbook_, std::string(name), temp_folder_);
    sheets_.push_back(sheet_);
    row_ = 0;
    column_ = 0;
    // Tells next_row that the first row has not been opened yet.
    started_ = false;
}

void TypedWorkbook::check_table_rows(std::string_view name, std::size_t data_rows) {
    // The 1 is the header row. libxlsxwriter's limit is 1,048,576 rows, so 1,048,575 data rows
    // still fit.
    if (data_rows + 1 > LXW_ROW_MAX) {
        throw std::runtime_error(std::to_string(data_rows) + " rows do not fit in the sheet \"" +
                                 std::string(name) + "\"");
    }
}

void TypedWorkbook::add_table_sheet(std::string_view name, const harvest::ColumnTyping& typing,
                                    std::size_t data_rows) {
    // Checked before start_sheet, so a table that is too long throws without leaving a sheet
    // behind.
    check_table_rows(name, data_rows);
    start_sheet(name);
    typing_ = typing;
    table_ = true;
    for (std::size_t c = 0; c < typing.columns(); ++c) {
        const auto column = static_cast<lxw_col_t>(c);
        worksheet_set_column(sheet_, column, column, typing.width(c), nullptr);
    }
    worksheet_freeze_panes(sheet_, 1, 0);
    // Without columns, columns() - 1 would wrap around. The filter spans the header in row 0 and
    // the data in rows 1 to data_rows.
    if (typing.columns() > 0) {
        worksheet_autofilter(sheet_, 0, 0, static_cast<lxw_row_t>(data_rows),
                             static_cast<lxw_col_t>(typing.columns() - 1));
    }
}

void TypedWorkbook::add_free_sheet(std::string_view name, const std::vector<double>& widths) {
    start_sheet(name);
    // Clears what an earlier table sheet set, so that its column types and bold first row do not
    // carry over.
    typing_ = {};
    table_ = false;
    for (std::size_t c = 0; c < widths.size(); ++c) {
        const auto column = static_cast<lxw_col_t>(c);
        worksheet_set_column(sheet_, column, column, widths[c], nullptr);
    }
}

void TypedWorkbook::next_row() {
    // The first call after start_sheet stays on row 0; later ones move down. Without this the
    // header would land in row 1, below the frozen row.
    if (started_) {
        ++row_;
    }
    started_ = true;
    column_ = 0;
}

void TypedWorkbook::skip_cell() {
    ++column_;
}

void TypedWorkbook::add_cell(std::string_view cell) {
    // An empty cell writes nothing but still takes its column, because column_ also selects the
    // type of the cells after it.
    if (cell.empty()) {
        ++column_;
        return;
    }
    // Headers bypass the typing and go in as bold text.
    if (table_ && row_ == 0) {
        add_text(cell, true);
        return;
    }
    const auto typed = typing_.type_cell(column_, cell);
    switch (typed.kind) {
        case harvest::TypedCell::Kind::amount:
            worksheet_write_number(sheet_, row_, column_, typed.number, amount_);
            break;
        case harvest::TypedCell::Kind::date_time:
            worksheet_write_number(sheet_, row_, column_, typed.number,
                                   date_time_format_for(typed.shape));
            break;
        default:
            add_text(cell);
            // Returns rather than breaks: add_text has already moved the column on.
            return;
    }
    ++column_;
}

void TypedWorkbook::add_text(std::string_view cell, bool bold) {
    // A cell cut to Excel's limit or with its bad bytes replaced is still written.
    harvest::prepare_sheet_text(cell, text_);
    worksheet_write_string(sheet_, row_, column_, text_.c_str(), bold ? bold_ : nullptr);
    ++column_;
}

void TypedWorkbook::add_amount(double rupees) {
    worksheet_write_number(sheet_, row_, column_, rupees, amount_);
    ++column_;
}

void TypedWorkbook::add_count(double count) {
    worksheet_write_number(sheet_, row_, column_, count, nullptr);
    ++column_;
}

lxw_format* TypedWorkbook::date_time_format_for(harvest::DateTimeShape shape) {
    return date_times_.format_for(workbook_, shape);
}

void TypedWorkbook::close() {
    // The members are cleared before the call, so that if close_workbook throws, the destructor
    // finds a null pointer and does not free the workbook a second time.
    lxw_workbook* workbook = workbook_;
    workbook_ = nullptr;
    sheets_.clear();
    sheet_ = nullptr;
    harvest::close_workbook(workbook);
}

}  // namespace reconcile
