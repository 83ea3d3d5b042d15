#pragma once

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <span>
#include <string>

namespace harvest {

// One account's harvest of one family.
struct RunSummaryRow {
    std::string username;
    std::string family;  // outward, inward or others
    std::string from;    // date texts
    std::string to;
    std::size_t chunks_fetched = 0;
    std::size_t chunks_failed = 0;
    std::size_t rows = 0;
    std::string file;  // the file written, empty when none was
};

// A header line "user,family,from,to,chunks fetched,chunks failed,rows,file", then one line per
// row, quoted and ended as the CSV files are. It holds no password.
void write_run_summary(std::ostream& out, std::span<const RunSummaryRow> rows);
// Written beside `path` and renamed over it once complete; throws std::runtime_error.
void write_run_summary(const std::filesystem::path& path, std::span<const RunSummaryRow> rows);

}  // namespace harvest
