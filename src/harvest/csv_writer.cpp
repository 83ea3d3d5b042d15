/*
 * Writes a header and rows as CSV text and puts the finished file in place by a rename.
 * write_csv_file opens a temporary file, has write_csv fill it, then renames it over the target.
 * When creating, writing or renaming fails, the fail lambda removes the temporary file and throws.
 */
#include "harvest/csv_writer.h"

#include <atomic>
#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace harvest {

namespace {

void write_cell(std::ostream& out, const std::string& cell) {
    if (cell.find_first_of(",\"\r\n") == std::string::npos) {
        out << cell;
        return;
    }
    out << '"';
    std::size_t from = 0;
    // Each piece is written up to and including its quote, then a second quote follows, so a"b
    // goes out as "a""b".
    for (std::size_t quote; (quote = cell.find('"', from)) != std::string::npos; from = quote + 1) {
        out.write(cell.data() + from, static_cast<std::streamsize>(quote + 1 - from));
        out << '"';
    }
    out.write(cell.data() + from, static_cast<std::streamsize>(cell.size() - from));
    out << '"';
}

void write_row(std::ostream& out, const Row& row) {
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) {
            out << ',';
        }
        write_cell(out, row[i]);
    }
    out << "\r\n";
}

std::filesystem::path temporary_beside(const std::filesystem::path& path) {
    static std::atomic<unsigned> counter{0};
    // The counter gives each call in this process its own name; using the target's folder lets the
    // rename replace the target without copying between file systems.
    auto name = "." + path.filename().string() + ".part" + std::to_string(counter++);
    return path.parent_path() / name;
}

}  // namespace

void write_csv(std::ostream& out, const Row& header, const std::vector<Row>& rows) {
    out << "\xEF\xBB\xBF"
        << "sep=,\n";
    if (!header.empty()) {
        write_row(out, header);
    }
    for (const auto& row : rows) {
        write_row(out, row);
    }
}

std::string csv_file_name(const std::string& direction) {
    return "ewaybill_" + direction + ".csv";
}

void write_csv_file(const std::filesystem::path& path, const Row& header,
                    const std::vector<Row>& rows) {
    const auto temp = temporary_beside(path);
    auto fail = [&](const std::string& what, int error) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        throw std::runtime_error(what + " " + path.string() + ": " +
                                 std::system_category().message(error));
    };
    {
        // Cleared so that an errno left by an earlier call is not reported; EIO stands in when the
        // stream fails without setting one.
        errno = 0;
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            fail("Cannot create", errno ? errno : EIO);
        }
        write_csv(out, header, rows);
        // Buffered data may be written out only now, so the stream is checked after flush and
        // close, not straight after write_csv.
        out.flush();
        out.close();
        if (out.fail()) {
            fail("Cannot write", errno ? errno : EIO);
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        fail("Cannot replace", ec.value());
    }
}

}  // namespace harvest
