/*
 * Writes one family's chunks as a single CSV file or workbook. Both ways fetch the row parts and
 * their headers from the answers, merge the headers and then branch: rows go out as they are when
 * the headers agree, and are rearranged under the merged header when they don't. Parts and headers
 * run in parallel, so the same index must mean the same chunk in both.
 */
#include "harvest/family_files.h"

#include <string_view>

#include "harvest/family_columns.h"
#include "harvest/mapped_row.h"
#include "harvest/merged_rows.h"
#include "harvest/output/csv_writer.h"
#include "harvest/output/workbook_writer.h"

namespace harvest {

// "outward" gives "ewaybill_outward.partial.csv".
std::string partial_file_name(const std::string& direction) {
    return "ewaybill_" + direction + ".partial.csv";
}

// rows_of is asked once for each part, in order, and its reference must stay valid while that
// part's rows are written.
void write_family_rows(CsvWriter& writer, std::span<const RowView> headers,
                       const std::function<const TableRows&(std::size_t part)>& rows_of) {
    const FamilyColumns columns = merge_columns(headers);
    if (columns.uniform()) {
        if (!headers.empty() && !headers.front().empty()) {
            writer.write_row(headers.front());
        }
        for (std::size_t part = 0; part < headers.size(); ++part) {
            for (const RowView row : rows_of(part)) {
                writer.write_row(row);
            }
        }
        return;
    }
    writer.write_cells(columns.header);
    std::vector<std::string_view> cells;  // one row's, reused
    for (std::size_t part = 0; part < headers.size(); ++part) {
        const auto& map = columns.maps[part];
        for (const RowView row : rows_of(part)) {
            // A null map marks a chunk whose rows already fit the file's header.
            const MappedRow mapped(row, map ? &*map : nullptr);
            // The cells are views, good only for the current row, so they are written before the
            // next assign.
            cells.assign(mapped.begin(), mapped.end());
            writer.write_cells(cells);
        }
    }
}

void write_family_csv(const ChunkAnswers& answers, std::size_t family,
                      const std::filesystem::path& path) {
    const std::vector<const TableRows*> parts = answers.row_parts(family);
    const std::vector<RowView> headers = answers.part_headers(family);
    write_csv_file(path, [&](CsvWriter& writer) {
        write_family_rows(writer, headers,
                          [&](std::size_t part) -> const TableRows& { return *parts[part]; });
    });
}

std::vector<RefusedCell> write_family_workbook(const ChunkAnswers& answers, std::size_t family,
                                               const std::filesystem::path& path) {
    // The family's own name becomes the sheet name.
    const std::string& sheet = answers.families().at(family);
    const std::vector<const TableRows*> parts = answers.row_parts(family);
    const std::vector<RowView> headers = answers.part_headers(family);
    const FamilyColumns columns = merge_columns(headers);
    if (columns.uniform()) {
        return write_workbook_file(path, sheet, answers.header(family), joined_rows(parts));
    }
    return write_workbook_file(path, sheet, columns.header, MergedRows(parts, columns));
}

}  // namespace harvest
