#pragma once

#include <concepts>
#include <filesystem>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/output/column_typing.h"
#include "harvest/output/replacing_file.h"
#include "harvest/output/workbook_sheet.h"

namespace harvest {

// A row: cells readable as text.
template <class R>
concept CellRow = std::ranges::input_range<R> &&
    std::convertible_to<std::ranges::range_reference_t<R>, std::string_view>;

// Rows read twice, once to type the columns and once to write them.
template <class R>
concept CellRows = std::ranges::forward_range<R> && CellRow<std::ranges::range_reference_t<R>>;

// "ewaybill_{direction}.xlsx"
std::string workbook_file_name(const std::string& direction);

// Writes the header (when it has cells) and the rows as the one sheet of an Excel workbook at
// `path`, through a temporary file beside it renamed over it, so a failure leaves an older file
// whole. Columns are typed by content (ColumnTyping). Throws std::runtime_error whose text is
// the reason; answers the cells written otherwise than their text, e.g. cut to Excel's limit,
// which never fail the workbook.
template <CellRow Header, CellRows Rows>
std::vector<RefusedCell> write_workbook_file(const std::filesystem::path& path,
                                             std::string_view sheet_name, const Header& header,
                                             const Rows& rows) {
    ColumnTyping typing;
    std::size_t column = 0;
    for (std::string_view cell : header) {
        typing.add_header_cell(column++, cell);
    }
    const bool has_header = column > 0;
    std::size_t data_rows = 0;
    for (const auto& row : rows) {
        column = 0;
        for (std::string_view cell : row) {
            typing.add_cell(column++, cell);
        }
        ++data_rows;
    }

    ReplacingFile file(path);
    WorkbookSheet sheet(file.temporary(), sheet_name, typing, has_header, data_rows);
    if (has_header) {
        sheet.next_row();
        for (std::string_view cell : header) {
            sheet.add_cell(cell);
        }
    }
    for (const auto& row : rows) {
        sheet.next_row();
        for (std::string_view cell : row) {
            sheet.add_cell(cell);
        }
    }
    auto refused = sheet.close();
    file.commit();
    return refused;
}

}  // namespace harvest
