// Generates an export of 200,000 rows x 12 cells (about 75 MB, with character references and
// nested tags in some cells), reads it, and prints the throughput and the peak memory against
// the memory the returned rows occupy. Usage: bench_table_reader [ROWS]
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "harvest/export_reader.h"

namespace {

double seconds(timeval t) {
    return t.tv_sec + t.tv_usec / 1e6;
}

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double system_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_stime);
}

long max_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void write_export(const std::filesystem::path& path, int rows) {
    std::ofstream out(path, std::ios::binary);
    std::string buffer;
    buffer +=
        "\xEF\xBB\xBF<html><head><meta charset=\"utf-8\"><style>td{mso-number-format:\"\\@\"}"
        "</style></head><body>\r\n<table border=\"1\">\r\n<tr><th colspan=\"12\">Outward "
        "Supplies &amp; Details</th></tr>\r\n<tr>";
    const char* titles[12] = {"EWB No",   "EWB Date",      "Supply Type", "Doc No",
                              "Doc Date", "From GSTIN",    "To GSTIN",    "Item Name",
                              "HSN Code", "Taxable Value", "Tax Amount",  "Status"};
    for (auto* title : titles) {
        buffer += "<th>";
        buffer += title;
        buffer += "</th>";
    }
    buffer += "</tr>\r\n";
    char cells[1024];
    for (int i = 0; i < rows; ++i) {
        const bool fancy = i % 4 == 0;
        std::snprintf(cells, sizeof cells,
                      "<tr style=\"height:15.0pt\" class=\"row\">\r\n<td "
                      "class=\"x\">%012d</td><td>%02d/%02d/2024 "
                      "10:%02d:00 AM</td><td>%s</td><td>INV/%06d</td><td>%02d/%02d/2024</td>"
                      "<td>27AAACX%04dQ1Z%d</td><td>29BBBCY%04dR1Z%d</td><td>%s</td><td>%08d</td>"
                      "<td align=\"right\">%d.%02d</td><td "
                      "align=\"right\">%d.%02d</td><td>%s</td>\r\n</tr>\r\n",
                      331000000 + i, 1 + i % 28, 1 + i % 12, i % 60,
                      fancy ? "<b>Outward</b> &ndash; Supply" : "Outward", i, 1 + i % 28,
                      1 + i % 12, i % 10000, i % 10, (i * 7) % 10000, i % 9,
                      fancy ? "Steel&nbsp;Rods &amp; Bars <span>(Grade&#160;A)</span>"
                            : "Cotton Yarn 40s Combed",
                      72000000 + i % 99999, 1000 + i % 900000, i % 100, 18 + i % 9000, i % 100,
                      fancy ? "Active&#x2F;<i>Verified</i>" : "Active");
        buffer += cells;
        if (buffer.size() > (1 << 20)) {
            out << buffer;
            buffer.clear();
        }
    }
    buffer += "</table>\r\n</body></html>\r\n";
    out << buffer;
}

// Heap and object bytes the rows occupy, as malloc hands them out.
std::size_t rows_footprint(const harvest::TableResult& result) {
    auto row_bytes = [](const harvest::Row& row) {
        std::size_t bytes = malloc_usable_size(const_cast<std::string*>(row.data()));
        for (const auto& cell : row) {
            if (cell.capacity() > 15) {  // beyond the short-string buffer
                bytes += malloc_usable_size(const_cast<char*>(cell.data()));
            }
        }
        return bytes;
    };
    std::size_t bytes = sizeof result + row_bytes(result.header) +
                        malloc_usable_size(const_cast<harvest::Row*>(result.rows.data()));
    for (const auto& row : result.rows) {
        bytes += row_bytes(row);
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
    const auto path = std::filesystem::temp_directory_path() /
                      ("bench_table_reader_" + std::to_string(::getpid()) + ".xls");
    write_export(path, rows);
    const auto file_bytes = std::filesystem::file_size(path);

    const long rss_before = max_rss_kib();
    const double cpu_start = cpu_seconds();
    const double system_start = system_seconds();
    const auto start = std::chrono::steady_clock::now();
    auto result = harvest::read_export_file(path);
    const auto stop = std::chrono::steady_clock::now();
    const double cpu = cpu_seconds() - cpu_start;
    const double system = system_seconds() - system_start;
    const long rss_after = max_rss_kib();
    if (!std::getenv("KEEP"))
        std::filesystem::remove(path);
    else
        std::printf("%s\n", path.c_str());

    std::size_t text_bytes = 0;
    for (const auto& row : result.rows) {
        for (const auto& cell : row) {
            text_bytes += cell.size();
        }
    }
    const double seconds = std::chrono::duration<double>(stop - start).count();
    const double mb = 1e6;
    const double peak = static_cast<double>(rss_after - rss_before) * 1024.0;
    const double footprint = static_cast<double>(rows_footprint(result));
    std::printf("file            %.1f MB, %zu data rows of %zu cells\n", file_bytes / mb,
                result.rows.size(), result.rows.empty() ? 0 : result.rows.front().size());
    std::printf("read time       %.3f s = %.0f MB/s (target >= 250)\n", seconds,
                file_bytes / mb / seconds);
    std::printf("cpu time        %.3f s = %.0f MB/s (of it system %.3f s)\n", cpu,
                file_bytes / mb / cpu, system);
    std::printf("rows in memory  %.1f MB (cell text %.1f MB)\n", footprint / mb, text_bytes / mb);
    std::printf("peak rss delta  %.1f MB = %.2f x rows (target <= 1.5)\n", peak / mb,
                peak / footprint);
    return 0;
}
