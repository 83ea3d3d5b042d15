// Any bytes must read without a crash, give the same table whether fed whole or in pieces,
// and give only clean cells.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "harvest/export_reader.h"

namespace {

bool clean(const std::string& cell) {
    if (cell.find_first_of("\n\r\t") != std::string::npos) {
        return false;
    }
    return cell.empty() || (cell.front() != ' ' && cell.back() != ' ');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t piece = 1 + data[0] % 16;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto whole = harvest::read_export_bytes(bytes);

    harvest::ExportReader reader;
    for (std::size_t i = 0; i < bytes.size(); i += piece) {
        reader.feed(bytes.substr(i, piece));
    }
    const auto pieces = reader.finish();
    if (pieces.kind != whole.kind || pieces.header != whole.header || pieces.rows != whole.rows) {
        std::abort();
    }
    if ((whole.kind == harvest::TableResult::Kind::table) == whole.header.empty()) {
        std::abort();
    }
    for (const auto& cell : whole.header) {
        if (!clean(cell)) {
            std::abort();
        }
    }
    for (const auto& row : whole.rows) {
        for (const auto& cell : row) {
            if (!clean(cell)) {
                std::abort();
            }
        }
    }
    return 0;
}
