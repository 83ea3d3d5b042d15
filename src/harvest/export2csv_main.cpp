// ewaybill-export2csv OUT.csv FILE...: turns report exports saved by hand into the CSV file the
// harvest would write for them.
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string_view>

#include "harvest/csv_writer.h"
#include "harvest/export_reader.h"
#include "harvest/merging_csv_writer.h"
#include "harvest/replacement_file.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: ewaybill-export2csv OUT.csv FILE...\n"
                     "Reads each exported report (CommonReport*.xls) and writes their rows,\n"
                     "merged in the order given, to OUT.csv.\n";
        return 1;
    }
    const std::filesystem::path target = argv[1];
    // Rows go to a temporary file as they are read; it replaces OUT.csv only when every input
    // was read, and it is created only once there is a data row to write.
    std::optional<harvest::ReplacementFile> out;
    bool output_failed = false;
    harvest::CsvWriter csv([&](std::string_view bytes) {
        try {
            if (!out) {
                out.emplace(target);
            }
            out->write(bytes);
        } catch (...) {
            output_failed = true;
            throw;
        }
    });
    harvest::MergingCsvWriter merge(csv);
    bool failed = false;
    for (int i = 2; i < argc && !output_failed; ++i) {
        try {
            merge.start_export();
            harvest::read_export_file(argv[i], merge);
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
        csv.flush();
        out->commit();
    } catch (const std::exception& error) {
        std::cerr << "ewaybill-export2csv: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
