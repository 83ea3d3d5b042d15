// Cells written as CSV and read back are the same cells, quoting and line breaks included,
// whichever way the bytes are written: to a stream, merged from exports, or to a file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "harvest/output/csv_writer.h"
#include "harvest/output/merging_csv_writer.h"
#include "harvest/table/table_rows.h"
#include "rfc4180.h"

namespace {

constexpr std::string_view kPreamble = "\xEF\xBB\xBFsep=,\n";

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Each cell goes in as two pieces, the way a reader fills the storage.
void add_row(harvest::TableRows& rows, const fuzz::Cells& cells) {
    for (const std::string& cell : cells) {
        const std::string_view text = cell;
        rows.start_cell();
        rows.append_to_cell(text.substr(0, text.size() / 2));
        rows.append_to_cell(text.substr(text.size() / 2));
        rows.end_cell(0, text.size());
    }
    rows.end_row();
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::filesystem::path& work_folder() {
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() /
                    ("fuzz_csv_round_trip_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(work_folder(), ignored);
        });
        return path;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const fuzz::Table table = *fuzz::read_csv(bytes, false);

    // The first row is the header, as in the output files.
    harvest::TableRows header;
    harvest::TableRows rows;
    for (std::size_t i = 0; i < table.size(); ++i) {
        add_row(i == 0 ? header : rows, table[i]);
    }
    const harvest::RowView header_row = header.empty() ? harvest::RowView{} : header.front();
    std::ostringstream out;
    harvest::write_csv(out, header_row, rows);
    const std::string written = out.str();
    require(written.starts_with(kPreamble));
    const auto read_back = fuzz::read_csv(std::string_view(written).substr(kPreamble.size()), true);
    require(read_back && *read_back == table);

    // Streamed as one export with its header row: the same bytes once there is a data row.
    std::string streamed;
    harvest::CsvWriter csv([&](std::string_view piece) { streamed.append(piece); });
    harvest::MergingCsvWriter merge(csv);
    merge.start_export();
    for (const harvest::TableRows* part : {&header, &rows}) {
        for (const harvest::RowView row : *part) {
            merge.row(row);
        }
    }
    csv.flush();
    require(merge.has_rows() == !rows.empty());
    require(streamed == (rows.empty() ? std::string() : written));

    // Files cost system calls: one input in four is enough for the file writer.
    if (bytes.size() % 4 == 0) {
        const auto path = work_folder() / "out.csv";
        harvest::write_csv_file(path, header_row, rows);
        require(read_file(path) == written);
    }
    return 0;
}
