#pragma once

#include <array>
#include <filesystem>
#include <string>

#include "harvest/output/date_time_text.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace harvest {

// What every typed workbook of the program does the same way around libxlsxwriter.

// Makes `file` first, 0600, so a file that cannot be created is reported in our words (not
// on libxlsxwriter's standard error) and the mode survives libxlsxwriter's rewrite. Throws
// std::runtime_error with the reason.
void check_workbook_creatable(const std::filesystem::path& file);

// A workbook that keeps its rows in temporary files in `temp_folder`, which must outlive it.
// Throws std::runtime_error when it cannot start.
lxw_workbook* start_workbook(const std::filesystem::path& file, std::string& temp_folder);

// A new sheet, whose rows go to a temporary file in `temp_folder`; throws
// std::runtime_error when that file cannot be made.
lxw_worksheet* add_worksheet(lxw_workbook* workbook, const std::string& name,
                             const std::string& temp_folder);

// Writes and frees the workbook; throws std::runtime_error with libxlsxwriter's reason and
// the system's, if any. The workbook is freed whatever the outcome.
void close_workbook(lxw_workbook* workbook);

// One number format per shape of date and time, made when first asked for.
class DateTimeFormats {
  public:
    lxw_format* format_for(lxw_workbook* workbook, DateTimeShape shape);

  private:
    std::array<lxw_format*, 12> formats_{};
};

}  // namespace harvest
