#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/output/column_typing.h"
#include "harvest/output/workbook_parts.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace harvest {

// A cell written otherwise than its table text, e.g. cut to Excel's cell limit.
struct RefusedCell {
    std::uint32_t row = 0;     // sheet row from 0; the header row is 0
    std::uint16_t column = 0;  // from 0
    std::string reason;

    // "B7"
    std::string reference() const;
};

// One sheet of an Excel workbook, written row by row in libxlsxwriter's constant-memory mode:
// only the current row is held in memory. The header row is bold and frozen, an autofilter
// covers the table, and each data cell goes in as `typing` says.
class WorkbookSheet {
  public:
    // `file` is a new file's name (a ReplacingFile's temporary): what is there goes, and the
    // file is made for its owner alone. Throws std::runtime_error with the reason when the
    // workbook cannot be started or the table does not fit in a sheet.
    WorkbookSheet(const std::filesystem::path& file, std::string_view sheet_name,
                  const ColumnTyping& typing, bool has_header, std::size_t data_rows);
    WorkbookSheet(const WorkbookSheet&) = delete;
    WorkbookSheet& operator=(const WorkbookSheet&) = delete;

    void next_row();
    void add_cell(std::string_view cell);  // the next cell of the current row

    // Writes the file. Throws std::runtime_error with the reason; answers the cells that could
    // not be written as they are.
    std::vector<RefusedCell> close();

  private:
    // Drops a workbook that was not closed, also when the constructor fails half-way.
    struct Handle {
        lxw_workbook* workbook = nullptr;
        lxw_worksheet* sheet = nullptr;
        Handle() = default;
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;
        ~Handle();
    };

    void write_text(std::string_view cell, lxw_format* format);
    lxw_format* date_time_format_for(DateTimeShape shape);
    void refuse(std::string reason);

    const ColumnTyping& typing_;
    bool has_header_;
    std::string temp_folder_;
    Handle handle_;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* bold_ = nullptr;
    lxw_format* amount_ = nullptr;
    DateTimeFormats date_times_;
    std::uint32_t row_ = 0;
    std::uint16_t column_ = 0;
    bool started_ = false;
    std::string text_;  // reused for every text cell
    std::vector<RefusedCell> refused_;
};

}  // namespace harvest
