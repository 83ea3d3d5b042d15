/*
 * Collects the summary as table rows in memory, header first, and sends them through a CsvWriter.
 * The two public forms differ only in where the writer's bytes go: straight to a stream, or into a
 * ReplacementFile that is committed once write_summary has returned.
 */
#include "harvest/output/run_summary.h"

#include "harvest/output/csv_writer.h"
#include "harvest/output/replacement_file.h"
#include "harvest/table/table_rows.h"

namespace harvest {

namespace {

void write_summary(CsvWriter& writer, std::span<const RunSummaryRow> rows) {
    TableRows lines;
    lines.add_row(
        {"user", "family", "from", "to", "chunks fetched", "chunks failed", "rows", "file"});
    for (const RunSummaryRow& row : rows) {
        lines.add_row({row.username, row.family, row.from, row.to,
                       std::to_string(row.chunks_fetched), std::to_string(row.chunks_failed),
                       std::to_string(row.rows), row.file});
    }
    for (const RowView line : lines) {
        writer.write_row(line);
    }
    // The writer keeps its last bytes until it is flushed, so this has to come before the caller's
    // commit().
    writer.flush();
}

}  // namespace

void write_run_summary(std::ostream& out, std::span<const RunSummaryRow> rows) {
    CsvWriter writer([&out](std::string_view bytes) {
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    });
    write_summary(writer, rows);
}

void write_run_summary(const std::filesystem::path& path, std::span<const RunSummaryRow> rows) {
    ReplacementFile file(path);
    CsvWriter writer([&file](std::string_view bytes) { file.write(bytes); });
    write_summary(writer, rows);
    // When a write throws, this is not reached, and the file at the path stays as it was.
    file.commit();
}

}  // namespace harvest
