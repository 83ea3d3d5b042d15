// ewaybill-export2csv OUT FILE...: turns report exports saved by hand into the CSV file the
// harvest would write for them, or into a workbook when OUT ends in ".xlsx".
#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "harvest/csv_writer.h"
#include "harvest/export_reader.h"
#include "harvest/family_merge.h"
#include "harvest/workbook_writer.h"

namespace {

// A hand-made workbook has no family to name its sheet after.
constexpr const char* kSheetName = "Report";

bool names_workbook(const std::filesystem::path& out) {
    std::string extension = out.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".xlsx";
}

void write_output(const std::filesystem::path& out, const harvest::FamilyMerge& merge) {
    if (!names_workbook(out)) {
        harvest::write_csv_file(out, merge.header(), merge.rows());
        return;
    }
    std::vector<harvest::RefusedCell> refused;
    try {
        refused = harvest::write_workbook_file(out, kSheetName, merge.header(), merge.rows());
    } catch (const std::exception& error) {
        throw std::runtime_error("Could not write workbook " + out.string() + ": " + error.what());
    }
    for (const auto& cell : refused) {
        std::cerr << "ewaybill-export2csv: warning: cell " << cell.reference() << " of "
                  << out.string() << ": " << cell.reason << '\n';
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: ewaybill-export2csv OUT FILE...\n"
                     "Reads each exported report (CommonReport*.xls) and writes their rows,\n"
                     "merged in the order given, to OUT: a CSV file, or an Excel workbook\n"
                     "(one sheet named \"Report\") when OUT ends in .xlsx.\n";
        return 1;
    }
    harvest::FamilyMerge merge;
    bool failed = false;
    for (int i = 2; i < argc; ++i) {
        try {
            merge.add(harvest::read_export_file(argv[i]));
        } catch (const std::exception& error) {
            std::cerr << "ewaybill-export2csv: " << error.what() << '\n';
            failed = true;
        }
    }
    if (failed) {
        std::cerr << "ewaybill-export2csv: " << argv[1] << " not written\n";
        return 1;
    }
    if (!merge.has_rows()) {
        std::cerr << "ewaybill-export2csv: no data rows in the given files; " << argv[1]
                  << " not written\n";
        return 0;
    }
    try {
        write_output(argv[1], merge);
    } catch (const std::exception& error) {
        std::cerr << "ewaybill-export2csv: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
