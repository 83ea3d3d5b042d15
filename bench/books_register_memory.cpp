// Peak memory of reading a 100,000-row books register, CSV, a lean xlsx and an xlsx with the
// tax columns of an accounting program, against its size on disk. Each runs in a child process
// of its own, so one's peak does not hide the other's.
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "books/register_reader.h"

namespace {

constexpr int kRows = 100000;

std::string number(int i) {
    return "INV/2024-25/" + std::to_string(100000 + i);
}
std::string gstin(int i) {
    return "29ABCDE" + std::to_string(1000 + i % 9000) + "F1Z5";
}

void write_csv(const std::filesystem::path& path) {
    std::ofstream out(path, std::ios::binary);
    out << "\xEF\xBB\xBFsep=,\r\nDate,Particulars,Voucher No.,GSTIN/UIN,Taxable Value,Gross "
           "Total\r\n";
    for (int i = 0; i < kRows; ++i) {
        out << (1 + i % 28) << "/04/2024,Party " << i % 5000 << "," << number(i) << "," << gstin(i)
            << ",\"" << (1000 + i) << ".50\",\"" << (1180 + i) << ".59\"\r\n";
    }
}

// The lean register has only the columns read; an accounting program's sales register also has
// the voucher type, each tax, the round-off and the narration.
void write_xlsx(const std::filesystem::path& path, bool with_taxes) {
    lxw_workbook* book = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Sales");
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "dd/mm/yyyy");
    std::vector<const char*> headers = {"Date",      "Particulars",   "Voucher No.",
                                        "GSTIN/UIN", "Taxable Value", "Gross Total"};
    if (with_taxes) {
        headers.insert(headers.end(),
                       {"Voucher Type", "IGST", "CGST", "SGST", "Cess", "Round Off", "Narration"});
    }
    for (std::size_t c = 0; c < headers.size(); ++c) {
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), headers[c], nullptr);
    }
    for (int i = 0; i < kRows; ++i) {
        const auto r = static_cast<lxw_row_t>(i + 1);
        worksheet_write_number(sheet, r, 0, 45383 + i % 28, date);
        worksheet_write_string(sheet, r, 1, ("Party " + std::to_string(i % 5000)).c_str(), nullptr);
        worksheet_write_string(sheet, r, 2, number(i).c_str(), nullptr);
        worksheet_write_string(sheet, r, 3, gstin(i).c_str(), nullptr);
        worksheet_write_number(sheet, r, 4, 1000.5 + i, nullptr);
        worksheet_write_number(sheet, r, 5, 1180.59 + i, nullptr);
        if (with_taxes) {
            const bool interstate = i % 3 == 0;
            const double tax = (1000.5 + i) * 0.18;
            worksheet_write_string(sheet, r, 6, "Sales GST", nullptr);
            worksheet_write_number(sheet, r, 7, interstate ? tax : 0, nullptr);
            worksheet_write_number(sheet, r, 8, interstate ? 0 : tax / 2, nullptr);
            worksheet_write_number(sheet, r, 9, interstate ? 0 : tax / 2, nullptr);
            worksheet_write_number(sheet, r, 10, 0, nullptr);
            worksheet_write_number(sheet, r, 11, 0.09 - (i % 19) / 100.0, nullptr);
            worksheet_write_string(
                sheet, r, 12,
                ("Being goods sold vide order " + std::to_string(50000 + i % 40000)).c_str(),
                nullptr);
        }
    }
    workbook_close(book);
}

// From /proc/self/status: getrusage's peak survives exec, so it would carry the writer's
// peak into the reading process; VmHWM belongs to this image alone.
long status_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field + ":")) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return -1;
}

void measure(const std::filesystem::path& path) {
    const pid_t child = fork();
    if (child == 0) {
        // A fresh image: the peak of writing the files must not count as the peak before reading.
        execl("/proc/self/exe", "bench_books_register", "--read", path.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
}

void read_and_report(const std::filesystem::path& path) {
    {
        const long before = status_kib("VmRSS");
        const auto documents = books::read_register(path);
        const long after = status_kib("VmHWM");
        const double disk_kib = static_cast<double>(std::filesystem::file_size(path)) / 1024;
        std::printf(
            "%s: %zu documents, %.0f KiB on disk, peak RSS %ld KiB (%ld KiB before "
            "reading): growth %.2f x its size\n",
            path.filename().c_str(), documents.size(), disk_kib, after, before,
            static_cast<double>(after - before) / disk_kib);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--read") {
        read_and_report(argv[2]);
        return 0;
    }
    const std::filesystem::path dir = argc > 1 ? argv[1] : std::filesystem::temp_directory_path();
    const auto csv = dir / "books_bench.csv";
    const auto xlsx = dir / "books_bench.xlsx";
    const auto taxes = dir / "books_bench_taxes.xlsx";
    write_csv(csv);
    write_xlsx(xlsx, false);
    write_xlsx(taxes, true);
    for (const auto& file : {csv, xlsx, taxes}) {
        measure(file);
    }
    if (std::getenv("KEEP") == nullptr) {
        for (const auto& file : {csv, xlsx, taxes}) {
            std::filesystem::remove(file);
        }
    }
}
