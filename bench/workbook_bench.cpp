// Writes 200,000 rows x 12 cells (identifiers, date-times, dates, GSTINs, names, amounts) as a
// workbook and as a CSV file, and prints each one's time and peak memory against the memory the
// rows occupy. Usage: bench_workbook [ROWS] [FOLDER]; KEEP=1 keeps both files.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harvest/output/csv_writer.h"
#include "harvest/output/workbook_writer.h"
#include "harvest/table/table_rows.h"

namespace {

// A high-water mark in KiB on Linux: it does not fall when memory is freed, which is why main
// calls reset_peak() before the write it measures.
long max_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Memory resident now, in KiB, unlike the peak above. The 6 skips "VmRSS:"; atol then passes the
// blanks and stops at the unit. The answer is 0 when the line cannot be found.
long rss_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

// Lets the next max_rss_kib() report the peak from here on (Linux: "5" resets VmHWM).
bool reset_peak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // The stream buffers the "5", so a refused write may show only on closing; fail() is therefore
    // asked afterwards.
    clear.close();
    return !clear.fail();
}

// Formats paise as rupees with Indian grouping: the last three digits together, then pairs. For
// 12345678 the whole part is "123456"; commas follow the digits with 5 and 3 digits left, giving
// "1,23,456.78".
std::string indian(long long paise) {
    std::string whole = std::to_string(paise / 100);
    std::string grouped;
    const int n = static_cast<int>(whole.size());
    for (int i = 0; i < n; ++i) {
        grouped += whole[static_cast<std::size_t>(i)];
        const int left = n - i - 1;
        if (left >= 3 && (left == 3 || (left - 3) % 2 == 0)) {
            grouped += ',';
        }
    }
    char decimals[8];
    std::snprintf(decimals, sizeof decimals, ".%02lld", paise % 100);
    return grouped + decimals;
}

// Every cell depends only on the row index, so two runs with the same count write the same data
// and can be compared.
harvest::TableRows make_rows(int count) {
    harvest::TableRows rows;
    char text[6][64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(text[0], sizeof text[0], "%012d", 341100000 + i);
        // Days stay within 1 to 28, which every month has, and hours within 1 to 12 to suit AM and
        // PM.
        std::snprintf(text[1], sizeof text[1], "%02d/%02d/2024 %02d:%02d:%02d %s", 1 + i % 28,
                      1 + i % 12, 1 + i % 12, i % 60, (i * 7) % 60, i % 2 ? "PM" : "AM");
        std::snprintf(text[2], sizeof text[2], "INV/24-25/%06d", i);
        std::snprintf(text[3], sizeof text[3], "%02d/%02d/2024", 1 + i % 28, 1 + i % 12);
        std::snprintf(text[4], sizeof text[4], "27AAACX%04dQ1Z%d", i % 10000, i % 10);
        std::snprintf(text[5], sizeof text[5], "%08d", 72000000 + i % 99999);
        // The amount is in paise, from 100000 to 50099999. The LL suffix makes the product 64-bit;
        // with a 32-bit int it would overflow past about 271,000 rows.
        const long long assessable = 100000 + (i * 7919LL) % 50000000;
        const std::string value = indian(assessable);
        // Every third row carries a rupee sign, so the writers also meet text outside ASCII. The
        // 18 percent is cut to whole paise: row 1 has 107919, so the tax is 19425, written
        // "194.25".
        const std::string tax = (i % 3 ? "" : "\u20B9 ") + indian(assessable * 18 / 100);
        rows.add_row({text[0], text[1], i % 3 ? "Outward" : "Inward", text[2], text[3], text[4],
                      i % 8 ? "Sharma Traders, Pune" : "URP",
                      i % 5 ? "Cotton Yarn 40s Combed" : "Steel Rods & Bars (Grade A)", text[5],
                      value, tax, i % 7 ? "Active" : "Cancelled"});
    }
    return rows;
}

template <class Write>
double timed(Write&& write) {
    // The steady clock does not jump when the system time is changed, so the difference is a true
    // duration.
    const auto start = std::chrono::steady_clock::now();
    write();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 200000;
    const std::filesystem::path folder =
        argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path();
    const auto xlsx = folder / ("bench_workbook_" + std::to_string(::getpid()) + ".xlsx");
    const auto csv = folder / ("bench_workbook_" + std::to_string(::getpid()) + ".csv");
    const harvest::TableRows header_rows = {{"EWB No", "EWB Date", "Supply Type", "Doc No",
                                             "Doc Date", "From GSTIN", "Party Name", "Item Name",
                                             "HSN Code", "Taxable Value", "Tax Amount", "Status"}};
    const harvest::RowView header = header_rows.front();

    // Taken after the header is built and before the rows, so the difference below is the growth
    // from make_rows alone.
    const long rss_before = rss_kib();
    const auto rows = make_rows(count);
    // What holding the rows cost the process.
    const double footprint = static_cast<double>(rss_kib() - rss_before) * 1024.0;
    // Must stand between building the rows and writing the workbook, or the peak would include
    // make_rows' own temporary memory. The result is kept so that the report can say when the
    // reset failed.
    const bool peak_resets = reset_peak();

    std::size_t refused = 0;
    const double workbook_seconds = timed(
        [&] { refused = harvest::write_workbook_file(xlsx, "outward", header, rows).size(); });
    // Read before the CSV write, so that only the workbook writer can raise it. The rows are still
    // held and count too: a ratio of 1.2 means the writer added about a fifth of their size.
    const double workbook_peak = static_cast<double>(max_rss_kib() - rss_before) * 1024.0;
    const double csv_seconds = timed([&] { harvest::write_csv_file(csv, header, rows); });

    const double mb = 1e6;
    std::printf("rows            %d x %zu cells, %.1f MB in memory\n", count, header.size(),
                footprint / mb);
    std::printf("csv write       %.3f s, file %.1f MB\n", csv_seconds,
                static_cast<double>(std::filesystem::file_size(csv)) / mb);
    std::printf("workbook write  %.3f s = %.2f x the CSV write, file %.1f MB, %zu cells refused\n",
                workbook_seconds, workbook_seconds / csv_seconds,
                static_cast<double>(std::filesystem::file_size(xlsx)) / mb, refused);
    std::printf("peak memory     %.1f MB over the start = %.2f x rows (target <= 1.2)%s\n",
                workbook_peak / mb, workbook_peak / footprint,
                peak_resets ? "" : " [peak not reset: includes building the rows]");
    // Only the variable's presence counts: KEEP=0 or an empty KEEP also keeps the files.
    if (std::getenv("KEEP")) {
        std::printf("kept            %s %s\n", csv.c_str(), xlsx.c_str());
    } else {
        std::filesystem::remove(xlsx);
        std::filesystem::remove(csv);
    }
    return 0;
}
