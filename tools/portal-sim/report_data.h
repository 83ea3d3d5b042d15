#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "scenario.h"

namespace portal_sim {

// One grid cell: the markup the portal writes, and the text a reader of the
// export should end up with (references decoded, nested tags dropped, line
// breaks and tabs blanked, white space trimmed).
struct Cell {
    std::string html;
    std::string text;
};

using Row = std::vector<Cell>;

struct ReportTable {
    std::vector<std::string> header;
    std::vector<Row> rows;
};

// Where the "Valid Upto" cell stands in a generated row, and the status column's header.
inline constexpr std::size_t kValidUptoColumn = 13;
inline constexpr const char* kStatusColumn = "Status";
inline constexpr const char* kActiveStatus = "Active";

// A cell of plain text, as a row change gives it.
Cell text_cell(const std::string& text);

// The family's columns without the scenario's additions.
std::vector<std::string> report_header(Family family);
// The header of a report whose range ends on `to`, with the scenario's extra columns that
// reach it.
std::vector<std::string> report_header(const Scenario& scenario, Family family,
                                       std::chrono::sys_days to);

// Rows of one family and day of `user` (see Scenario::rows_seed) before the scenario's row
// changes; the same seed always gives the same rows.
std::vector<Row> generated_rows(const Scenario& scenario, Family family, std::chrono::sys_days day,
                                const std::string& user = {});

// The day's generated rows with the scenario's row changes: a row's status or validity
// replaced, gone rows left out, new rows after the others.
std::vector<Row> rows_for_date(const Scenario& scenario, Family family, std::chrono::sys_days day,
                               const std::string& user = {});

// Rows of every day from `from` to `to`, both included, in date order.
ReportTable report_for_range(const Scenario& scenario, Family family, std::chrono::sys_days from,
                             std::chrono::sys_days to, const std::string& user = {});

// Line ends made LF, then LF, CR and tab blanked, then Unicode white space trimmed.
std::string clean_cell_text(const std::string& raw);

std::string html_escape(const std::string& text);

// The grid as the report page shows it and as "Export to Excel" writes it.
std::string grid_markup(const ReportTable& table);
std::string export_document(const ReportTable& table);

}  // namespace portal_sim
