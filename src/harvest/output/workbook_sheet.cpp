/*
 * Writes one Excel sheet through libxlsxwriter, in row order, from table text and a column typing
 * worked out beforehand. The constructor checks the size, starts the workbook and sets up its
 * formats; next_row must then come before the cells of each row, the first included, and close
 * finishes the file. row_ and column_ are the cursor that the cell writers and refuse share, and
 * cells that did not go in unchanged collect in refused_ until close hands them over. The
 * ColumnTyping is held by reference, so it must outlive the sheet.
 */
#include "harvest/output/workbook_sheet.h"

#include <xlsxwriter.h>

#include <cstdio>
#include <stdexcept>

#include "harvest/output/amount_text.h"
#include "harvest/output/sheet_text.h"
#include "harvest/output/workbook_parts.h"

namespace harvest {

namespace {

// Puts a comma wherever the digits still to come are a multiple of three: 1048576 gets one before
// index 1 and one before index 4, giving 1,048,576.
std::string with_number_grouping(std::size_t n) {
    const std::string digits = std::to_string(n);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return grouped;
}

}  // namespace

std::string RefusedCell::reference() const {
    char name[32];
    lxw_rowcol_to_cell(name, row, column);
    return name;
}

WorkbookSheet::WorkbookSheet(const std::filesystem::path& file, std::string_view sheet_name,
                             const ColumnTyping& typing, bool has_header, std::size_t data_rows)
    : typing_(typing), has_header_(has_header) {
    // Both size checks come before start_workbook, so a table that is too large throws before the
    // file is touched.
    const std::size_t rows = data_rows + (has_header ? 1 : 0);
    if (rows > LXW_ROW_MAX) {
        throw std::runtime_error(with_number_grouping(rows) +
                                 " rows do not fit in a sheet (at most " +
                                 with_number_grouping(LXW_ROW_MAX) + ")");
    }
    if (typing.columns() > LXW_COL_MAX) {
        throw std::runtime_error(with_number_grouping(typing.columns()) +
                                 " columns do not fit in a sheet (at most " +
                                 with_number_grouping(LXW_COL_MAX) + ")");
    }
    // A throw after this point still releases the workbook: handle_ is a fully built member, so
    // its destructor runs although the constructor failed.
    handle_.workbook = start_workbook(file, temp_folder_);
    lxw_workbook* workbook = handle_.workbook;
    const std::string name(sheet_name);
    if (auto error = workbook_validate_sheet_name(workbook, name.c_str())) {
        throw std::runtime_error("sheet name \"" + name + "\": " + lxw_strerror(error));
    }
    sheet_ = handle_.sheet = add_worksheet(workbook, name, temp_folder_);

    bold_ = workbook_add_format(workbook);
    format_set_bold(bold_);
    amount_ = workbook_add_format(workbook);
    format_set_num_format(amount_, kAmountFormat);

    for (std::size_t c = 0; c < typing.columns(); ++c) {
        const auto column = static_cast<lxw_col_t>(c);
        worksheet_set_column(sheet_, column, column, typing.width(c), nullptr);
    }
    if (has_header) {
        worksheet_freeze_panes(sheet_, 1, 0);
    }
    // rows includes the header, so rows - 1 cannot wrap here; with 10 data rows the filter ends at
    // row index 10.
    if (has_header && typing.columns() > 0) {
        worksheet_autofilter(sheet_, 0, 0, static_cast<lxw_row_t>(rows - 1),
                             static_cast<lxw_col_t>(typing.columns() - 1));
    }
}

WorkbookSheet::Handle::~Handle() {
    if (workbook == nullptr) {
        return;
    }
    // libxlsxwriter frees an unwritten workbook but leaves its row file open.
    if (sheet != nullptr && sheet->optimize_tmpfile != nullptr) {
        std::fclose(sheet->optimize_tmpfile);
        sheet->optimize_tmpfile = nullptr;
        sheet->file = nullptr;
    }
    lxw_workbook_free(workbook);
}

// The first call only opens sheet row 0; without started_ the table would begin one row too low.
void WorkbookSheet::next_row() {
    if (started_) {
        ++row_;
    }
    started_ = true;
    column_ = 0;
}

void WorkbookSheet::add_cell(std::string_view cell) {
    const std::size_t column = column_;
    // An empty cell is not written but still uses up its column, so the cells after it stay under
    // their headers.
    if (cell.empty()) {
        ++column_;
        return;
    }
    if (has_header_ && row_ == 0) {
        write_text(cell, bold_);
    } else {
        const auto typed = typing_.type_cell(column, cell);
        switch (typed.kind) {
            case TypedCell::Kind::amount:
                worksheet_write_number(sheet_, row_, column_, typed.number, amount_);
                break;
            case TypedCell::Kind::date_time:
                worksheet_write_number(sheet_, row_, column_, typed.number,
                                       date_time_format_for(typed.shape));
                break;
            default:
                write_text(cell, nullptr);
                break;
        }
    }
    ++column_;
}

// Writes the prepared text and gathers what was changed into one reason joined by "; ", so a cell
// that was both repaired and cut is still listed once.
void WorkbookSheet::write_text(std::string_view cell, lxw_format* format) {
    const auto change = prepare_sheet_text(cell, text_);
    std::string reasons;
    if (change.repaired) {
        reasons = "bytes that are not UTF-8 replaced by U+FFFD";
    }
    if (change.cut) {
        reasons += reasons.empty() ? "" : "; ";
        reasons += "text of " + with_number_grouping(change.length) + " characters cut to " +
                   with_number_grouping(kSheetTextLimit);
    }
    if (auto error = worksheet_write_string(sheet_, row_, column_, text_.c_str(), format)) {
        reasons += reasons.empty() ? "" : "; ";
        reasons += std::string("left empty: ") + lxw_strerror(error);
    }
    if (!reasons.empty()) {
        refuse(std::move(reasons));
    }
}

lxw_format* WorkbookSheet::date_time_format_for(DateTimeShape shape) {
    return date_times_.format_for(handle_.workbook, shape);
}

// Records the cursor's position, so it has to run before add_cell moves column_ on.
void WorkbookSheet::refuse(std::string reason) {
    refused_.push_back({row_, column_, std::move(reason)});
}

std::vector<RefusedCell> WorkbookSheet::close() {
    // The handle is emptied before close_workbook runs, so its destructor does not free the
    // workbook again even if that call throws.
    lxw_workbook* workbook = handle_.workbook;
    handle_.workbook = nullptr;
    handle_.sheet = sheet_ = nullptr;
    close_workbook(workbook);
    return std::move(refused_);
}

}  // namespace harvest
