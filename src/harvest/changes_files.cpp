/*
 * Turns one account's list of changes into rows of text cells and writes those rows either as a
 * CSV file or as a one-sheet workbook. Both writers take their rows from change_rows and their
 * header from kChangesCsvHeader, so the two files are given the same rows in the same order.
 * Nothing is kept between calls.
 */
#include "harvest/changes_files.h"

#include <string_view>

#include "harvest/changes_csv.h"
#include "harvest/output/csv_writer.h"
#include "harvest/output/workbook_writer.h"

namespace harvest {

namespace {

std::vector<std::vector<std::string>> change_rows(const std::string& account,
                                                  std::span<const RunChange> changes) {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(changes.size());
    for (const RunChange& line : changes) {
        rows.push_back(change_csv_cells(account, line.family, line.change, line.previous_fetch));
    }
    return rows;
}

}  // namespace

void write_changes_csv(const std::filesystem::path& path, const std::string& account,
                       std::span<const RunChange> changes) {
    write_csv_file(path, [&](CsvWriter& writer) {
        writer.write_cells(kChangesCsvHeader);
        std::vector<std::string_view> cells;  // one row's, reused
        for (const std::vector<std::string>& row : change_rows(account, changes)) {
            // The views point into row, so they hold only until the loop moves on; the cells must
            // be written within the same pass.
            cells.assign(row.begin(), row.end());
            writer.write_cells(cells);
        }
    });
}

std::vector<RefusedCell> write_changes_workbook(const std::filesystem::path& path,
                                                const std::string& account,
                                                std::span<const RunChange> changes) {
    return write_workbook_file(path, "changes", kChangesCsvHeader, change_rows(account, changes));
}

}  // namespace harvest
