// Any bytes must read without a crash and give only clean cells, and the same table whether
// fed whole, in pieces, streamed row by row, or read from a file. The table's CSV bytes read
// back as its cells, and streaming two copies of the export into one CSV gives the bytes of
// merging them.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "harvest/family_merge.h"
#include "harvest/output/csv_writer.h"
#include "harvest/output/merging_csv_writer.h"
#include "harvest/reader/export_reader.h"
#include "rfc4180.h"

namespace {

constexpr std::string_view kPreamble = "\xEF\xBB\xBFsep=,\n";

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool clean(std::string_view cell) {
    if (cell.find_first_of("\n\r\t") != std::string_view::npos) {
        return false;
    }
    return cell.empty() || (cell.front() != ' ' && cell.back() != ' ');
}

fuzz::Table cells_of(const harvest::TableResult& result) {
    fuzz::Table table;
    if (result.kind == harvest::TableResult::Kind::table) {
        table.emplace_back(result.header_row().begin(), result.header_row().end());
    }
    for (const harvest::RowView row : result.rows) {
        table.emplace_back(row.begin(), row.end());
    }
    return table;
}

struct Collect : harvest::RowSink {
    void row(harvest::RowView row) override { rows.emplace_back(row.begin(), row.end()); }
    fuzz::Table rows;
};

const std::filesystem::path& export_file() {
    static const std::filesystem::path path = [] {
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove(export_file(), ignored);
        });
        return std::filesystem::temp_directory_path() /
               ("fuzz_export_reader_" + std::to_string(::getpid()) + ".xls");
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t piece = 1 + data[0] % 16;  // the first byte's low four bits
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    auto whole = harvest::read_export_bytes(bytes);
    const fuzz::Table table = cells_of(whole);
    require((whole.kind == harvest::TableResult::Kind::table) == !table.empty());
    require(whole.header.size() == (table.empty() ? 0 : 1) &&
            !whole.header_row().empty() == !table.empty());
    for (const auto& row : table) {
        require(!row.empty());
        for (const auto& cell : row) {
            require(clean(cell));
        }
    }

    harvest::ExportReader reader;
    Collect streamed;
    harvest::ExportReader streaming(streamed);
    for (std::size_t i = 0; i < bytes.size(); i += piece) {
        reader.feed(bytes.substr(i, piece));
        streaming.feed(bytes.substr(i, piece));
    }
    require(cells_of(reader.finish()) == table);
    const auto after_streaming = streaming.finish();
    require(after_streaming.kind == harvest::TableResult::Kind::empty &&
            after_streaming.rows.empty());
    require(streamed.rows == table);

    // Files cost system calls: the first byte's fifth bit asks for the file readers.
    if (data[0] & 0x10) {
        std::ofstream(export_file(), std::ios::binary).write(bytes.data(), bytes.size());
        require(cells_of(harvest::read_export_file(export_file())) == table);
        Collect from_file;
        harvest::read_export_file(export_file(), from_file);
        require(from_file.rows == table);
    }

    // Two copies of the export, merged whole and streamed: the same CSV bytes, which read back
    // as the header row and the data rows twice over.
    std::string merged_bytes;
    harvest::CsvWriter csv([&](std::string_view out) { merged_bytes.append(out); });
    harvest::MergingCsvWriter merging(csv);
    harvest::TableRows one;
    for (int copy = 0; copy < 2; ++copy) {
        merging.start_export();
        for (const auto& row : streamed.rows) {
            one.clear();
            for (const auto& cell : row) {
                one.start_cell();
                one.append_to_cell(cell);
                one.end_cell(0, cell.size());
            }
            one.end_row();
            merging.row(one.front());
        }
    }
    csv.flush();
    harvest::FamilyMerge merge;
    merge.add(harvest::read_export_bytes(bytes));
    merge.add(std::move(whole));
    std::ostringstream out;
    if (merge.has_rows()) {
        harvest::write_csv(out, merge.header(), merge.rows());
    }
    require(merged_bytes == out.str());
    if (merge.has_rows()) {
        const auto read_back =
            fuzz::read_csv(std::string_view(merged_bytes).substr(kPreamble.size()), true);
        fuzz::Table expected = table;
        expected.insert(expected.end(), table.begin() + 1, table.end());
        require(read_back && *read_back == expected);
    }
    return 0;
}
