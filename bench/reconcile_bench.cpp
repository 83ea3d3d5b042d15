// Reconciles ROWS e-way bills against a register of ROWS documents (most matched, some with
// other values, dates or GSTINs, split consignments, cancelled bills, and documents on one side
// only) over a year's range, then writes the workbook (with its By party sheet) and the CSV
// file, and prints each step's time and the peak memory after the matching and at the end.
// The books are read from a CSV register written first, as the command reads its register.
// Usage: bench_reconcile [ROWS] [FOLDER]; KEEP=1 keeps the files.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "books/register_reader.h"
#include "reconcile/reconciliation.h"
#include "reconcile/reconciliation_files.h"

namespace {

using namespace std::chrono;
using reconcile::Document;
using reconcile::EwayBill;

long max_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Wall time, and the CPU time beside it: on a shared machine the wall time also holds the
// time the process waited for a core.
struct Step {
    steady_clock::time_point wall = steady_clock::now();
    double cpu = cpu_seconds();

    std::pair<double, double> done() const {
        return {duration<double>(steady_clock::now() - wall).count(), cpu_seconds() - cpu};
    }
};

std::string gstin(std::size_t party) {
    char text[16];
    std::snprintf(text, sizeof text, "27AAAC%04zuC1Z5", party % 10000);
    return text;
}

year_month_day day_of_year(std::size_t i) {
    return year_month_day(sys_days(year{2024} / April / 1) + days(static_cast<int>(i % 365)));
}

// One in a hundred of each kind of difference; the rest match.
void make_documents(std::size_t rows, std::vector<Document>& books, std::vector<EwayBill>& bills) {
    books.reserve(rows);
    bills.reserve(rows);
    for (std::size_t i = 0; books.size() < rows; ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "INV/%06zu/24-25", i);
        const std::int64_t taxable = static_cast<std::int64_t>(1000 + (i * 7919) % 9'000'000);
        Document book;
        book.number = number;
        book.date = day_of_year(i / 550);
        book.gstin = gstin(i);
        book.taxable_paise = taxable;
        book.total_paise = taxable * 118 / 100;
        book.source_row = books.size() + 1;
        Document carried = book;
        carried.number = "inv-" + std::to_string(i) + "-24-25";
        carried.source_row = bills.size() + 1;
        const std::string ewb = std::to_string(331000000000 + i);
        switch (i % 100) {
            case 1:
                carried.taxable_paise += 50000;
                break;
            case 2:
                carried.date = year_month_day(sys_days(carried.date) + days(2));
                break;
            case 3:
                carried.gstin = gstin(i + 1);
                break;
            case 4: {  // split over two vehicles
                Document half = carried;
                half.taxable_paise /= 2;
                half.total_paise /= 2;
                carried.taxable_paise -= half.taxable_paise;
                carried.total_paise -= half.total_paise;
                bills.push_back({half, ewb + "1", "Active", std::nullopt});
                break;
            }
            case 5:
                bills.push_back({carried, ewb, "Cancelled", std::nullopt});
                break;
            case 6:
                books.push_back(std::move(book));
                continue;  // in books only
            case 7:
                carried.number = "OTHER/" + std::to_string(i);
                break;  // in e-way bills only, and its book alone
            default:
                break;
        }
        if (bills.size() < rows) {
            bills.push_back({std::move(carried), ewb, "Active", std::nullopt});
        }
        books.push_back(std::move(book));
    }
    bills.resize(std::min(bills.size(), rows));
}

std::string rupees(std::int64_t paise) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(paise / 100),
                  static_cast<long long>(paise % 100));
    return text;
}

// The books as the register a person would export, so that reading it is timed too.
void write_register(const std::filesystem::path& path, const std::vector<Document>& books) {
    std::ofstream out(path, std::ios::binary);
    out << "Sales Register\nVoucher No.,Date,GSTIN/UIN,Taxable Value,Invoice Value\n";
    for (const Document& book : books) {
        out << book.number << ',' << static_cast<unsigned>(book.date.day()) << '/'
            << static_cast<unsigned>(book.date.month()) << '/' << static_cast<int>(book.date.year())
            << ',' << book.gstin << ',' << rupees(book.taxable_paise) << ','
            << rupees(book.total_paise) << '\n';
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200'000;
    const std::filesystem::path folder =
        argc > 2 ? argv[2] : std::filesystem::temp_directory_path();
    const auto workbook = folder / ("bench_reconcile_" + std::to_string(getpid()) + ".xlsx");
    const auto csv = folder / ("bench_reconcile_" + std::to_string(getpid()) + ".csv");
    const auto register_file =
        folder / ("bench_reconcile_" + std::to_string(getpid()) + "_register.csv");

    std::vector<Document> books;
    std::vector<EwayBill> bills;
    make_documents(rows, books, bills);
    const long rss_inputs = max_rss_kib();
    std::printf("%zu documents, %zu e-way bills; peak memory after making them %.1f MB\n",
                books.size(), bills.size(), rss_inputs / 1024.0);

    write_register(register_file, books);
    books.clear();
    books.shrink_to_fit();
    Step step;
    books = books::read_register(register_file);
    const auto [reading, reading_cpu] = step.done();
    std::printf("register read:      %.3f s (CPU %.3f s), %zu documents\n", reading, reading_cpu,
                books.size());

    step = Step{};
    reconcile::Settings settings;  // the command's: a year's range, the default margin
    settings.range = reconcile::DateRange{year{2024} / April / 1, year{2025} / March / 31};
    const auto result = reconcile::reconcile(std::move(books), std::move(bills), settings);
    const auto [matching, matching_cpu] = step.done();
    std::size_t per_bucket[reconcile::kBucketCount] = {};
    for (const auto& row : result.rows) {
        ++per_bucket[static_cast<std::size_t>(row.bucket)];
    }
    std::printf("reconcile():        %.3f s (CPU %.3f s), %zu rows:", matching, matching_cpu,
                result.rows.size());
    for (std::size_t b = 0; b < reconcile::kBucketCount; ++b) {
        std::printf(" %s %zu%s",
                    std::string(reconcile::bucket_name(static_cast<reconcile::Bucket>(b))).c_str(),
                    per_bucket[b], b + 1 < reconcile::kBucketCount ? "," : "\n");
    }
    // Taken before the workbook, whose own peak would hide the matching's.
    std::printf("peak after reconcile: %.1f MB\n", max_rss_kib() / 1024.0);

    step = Step{};
    reconcile::write_reconciliation_workbook(
        workbook, result, {"outward", year{2024} / April / 1, year{2025} / March / 31, {"bench"}});
    const auto [writing, writing_cpu] = step.done();
    std::printf("workbook:           %.3f s (CPU %.3f s), %.1f MB on disk\n", writing, writing_cpu,
                static_cast<double>(std::filesystem::file_size(workbook)) / 1e6);
    std::printf("register + reconcile:            %.3f s (CPU %.3f s; target at most 3 s)\n",
                reading + matching, reading_cpu + matching_cpu);
    std::printf("register + reconcile + workbook: %.3f s (CPU %.3f s)\n",
                reading + matching + writing, reading_cpu + matching_cpu + writing_cpu);

    step = Step{};
    reconcile::write_reconciliation_csv(csv, result);
    const auto [csv_wall, csv_cpu] = step.done();
    std::printf("CSV file:           %.3f s (CPU %.3f s)\n", csv_wall, csv_cpu);
    std::printf("peak memory:        %.1f MB (target at most 500 MB)\n", max_rss_kib() / 1024.0);

    if (std::getenv("KEEP") == nullptr) {
        std::filesystem::remove(workbook);
        std::filesystem::remove(csv);
        std::filesystem::remove(register_file);
    }
    return 0;
}
