#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/output/column_typing.h"
#include "harvest/output/workbook_parts.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace reconcile {

// A workbook of several sheets written one after the other, row by row, in libxlsxwriter's
// constant-memory mode, with the cells of the other workbooks: typed cells go in as a
// ColumnTyping says, amounts in Indian grouping, dates as dates.
class TypedWorkbook {
  public:
    // `file` is a new file's name (a ReplacingFile's temporary), made for its owner alone.
    // Throws std::runtime_error with the reason.
    explicit TypedWorkbook(const std::filesystem::path& file);
    ~TypedWorkbook();
    TypedWorkbook(const TypedWorkbook&) = delete;
    TypedWorkbook& operator=(const TypedWorkbook&) = delete;

    // Throws std::runtime_error when a table of `data_rows` rows under a header does not fit
    // in a sheet.
    static void check_table_rows(std::string_view name, std::size_t data_rows);
    // Starts the next sheet, a table of `data_rows` rows under a bold, frozen header with an
    // autofilter, its cells typed by `typing`.
    void add_table_sheet(std::string_view name, const harvest::ColumnTyping& typing,
                         std::size_t data_rows);
    // Starts the next sheet with cells typed by the writer; `widths` in characters.
    void add_free_sheet(std::string_view name, const std::vector<double>& widths);

    void next_row();
    void add_cell(std::string_view cell);  // typed by the sheet's typing
    void add_text(std::string_view cell, bool bold = false);
    void add_amount(double rupees);
    void add_count(double count);
    void skip_cell();

    // Writes the file; throws std::runtime_error with the reason.
    void close();

  private:
    void start_sheet(std::string_view name);
    lxw_format* date_time_format_for(harvest::DateTimeShape shape);

    std::string temp_folder_;
    lxw_workbook* workbook_ = nullptr;
    std::vector<lxw_worksheet*> sheets_;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* bold_ = nullptr;
    lxw_format* amount_ = nullptr;
    harvest::DateTimeFormats date_times_;
    harvest::ColumnTyping typing_;
    bool table_ = false;
    std::uint32_t row_ = 0;
    std::uint16_t column_ = 0;
    bool started_ = false;
    std::string text_;
};

}  // namespace reconcile
