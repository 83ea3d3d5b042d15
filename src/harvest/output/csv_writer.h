#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "harvest/table/row_view.h"
#include "harvest/table/table_rows.h"

namespace harvest {

// Turns rows into CSV bytes and hands them to its output in large pieces. A row is its cells
// joined by commas and ended by CR LF; a cell is quoted only when it holds a comma, a double
// quote, CR or LF, and a double quote inside it is written twice.
class CsvWriter {
  public:
    using Output = std::function<void(std::string_view bytes)>;

    explicit CsvWriter(Output output);

    // The UTF-8 byte-order mark and "sep=," with LF, which start every file.
    void write_preamble();
    void write_row(RowView row);
    // A row whose cells lie anywhere, e.g. a row put under other columns.
    void write_cells(std::span<const std::string_view> cells);
    // Hands the buffered bytes to the output; nothing is handed over without it.
    void flush();

  private:
    void reserve(std::size_t bytes);

    Output output_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    std::size_t used_ = 0;
};

// The preamble, then the header (when there is one) and the rows.
void write_csv(std::ostream& out, RowView header, const TableRows& rows);

// "ewaybill_{direction}.csv"
std::string csv_file_name(const std::string& direction);

// Writes a temporary file beside the target and renames it over the target, so an existing
// file stays whole when writing fails. Throws std::runtime_error on failure.
void write_csv_file(const std::filesystem::path& path, RowView header, const TableRows& rows);
// The same for rows held in several tables, written one table after the other.
void write_csv_file(const std::filesystem::path& path, RowView header,
                    std::span<const TableRows* const> parts);
// The same for rows that `rows` writes after the preamble.
void write_csv_file(const std::filesystem::path& path, const std::function<void(CsvWriter&)>& rows);

}  // namespace harvest
