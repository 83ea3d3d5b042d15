/*
 * Writes a reconciliation as CSV: a header line, then a line per row with the bucket's name ahead
 * of the cells from fill_row_cells, which the workbook's bucket sheets use too.
 */
#include <algorithm>
#include <array>
#include <string_view>

#include "reconcile/reconciliation_files.h"
#include "reconcile/row_cells.h"

namespace reconcile {

void write_reconciliation_rows(harvest::CsvWriter& writer, const Reconciliation& r) {
    std::array<std::string_view, kRowColumns + 1> line;
    line[0] = "Bucket";
    std::copy(kRowHeader.begin(), kRowHeader.end(), line.begin() + 1);
    writer.write_cells(line);
    // The line holds views into these reused cells, so a row must be written before the next fill.
    RowCells cells;
    for (const auto& row : r.rows) {
        fill_row_cells(r, row, cells);
        line[0] = bucket_name(row.bucket);
        std::copy(cells.begin(), cells.end(), line.begin() + 1);
        writer.write_cells(line);
    }
}

void write_reconciliation_csv(const std::filesystem::path& path, const Reconciliation& r) {
    harvest::write_csv_file(
        path, [&r](harvest::CsvWriter& writer) { write_reconciliation_rows(writer, r); });
}

}  // namespace reconcile
