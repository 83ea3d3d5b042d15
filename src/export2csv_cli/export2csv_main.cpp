// ewaybill-export2csv OUT FILE...: turns report exports saved by hand into the CSV file the
// harvest would write for them, or into a workbook when OUT ends in ".xlsx".
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "harvest/family_merge.h"
#include "harvest/output/csv_writer.h"
#include "harvest/output/merging_csv_writer.h"
#include "harvest/output/replacement_file.h"
#include "harvest/output/temporary_files.h"
#include "harvest/output/workbook_writer.h"
#include "harvest/reader/export_reader.h"
#include "platform/ascii_case.h"
#include "platform/process_exit.h"
#include "platform/termination_signals.h"

namespace {

// A hand-made workbook has no family to name its sheet after.
constexpr const char* kSheetName = "Report";

bool names_workbook(const std::filesystem::path& out) {
    return platform::ascii_lower(out.extension().string()) == ".xlsx";
}

// Runs `read` on each input in turn, naming each failure; false when any failed.
template <typename Read>
bool read_each(const std::vector<const char*>& inputs, Read&& read) {
    bool all_read = true;
    for (const char* input : inputs) {
        try {
            read(input);
        } catch (const std::exception& error) {
            std::cerr << "ewaybill-export2csv: " << error.what() << '\n';
            all_read = false;
        }
    }
    return all_read;
}

int not_written(const char* out) {
    std::cerr << "ewaybill-export2csv: " << out << " not written\n";
    return 1;
}

int no_rows(const char* out) {
    std::cerr << "ewaybill-export2csv: no data rows in the given files; " << out
              << " not written\n";
    return 0;
}

// Rows go to a temporary file as they are read; it replaces OUT only when every input was
// read, and it is created only once there is a data row to write.
int write_csv(const char* target, const std::vector<const char*>& inputs) {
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
    const bool all_read = read_each(inputs, [&](const char* input) {
        // Once the output cannot be written, reading on is no use.
        if (!output_failed) {
            merge.start_export();
            harvest::read_export_file(input, merge);
        }
    });
    if (!all_read) {
        return not_written(target);
    }
    if (!merge.has_rows()) {
        return no_rows(target);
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

// A workbook types its columns from all their cells, so the rows are read whole first.
int write_workbook(const char* target, const std::vector<const char*>& inputs) {
    harvest::FamilyMerge merge;
    const bool all_read =
        read_each(inputs, [&](const char* input) { merge.add(harvest::read_export_file(input)); });
    if (!all_read) {
        return not_written(target);
    }
    if (!merge.has_rows()) {
        return no_rows(target);
    }
    try {
        const auto refused =
            harvest::write_workbook_file(target, kSheetName, merge.header(), merge.rows());
        for (const auto& cell : refused) {
            std::cerr << "ewaybill-export2csv: warning: cell " << cell.reference() << " of "
                      << target << ": " << cell.reason << '\n';
        }
    } catch (const std::exception& error) {
        std::cerr << "ewaybill-export2csv: Could not write workbook " << target << ": "
                  << error.what() << '\n';
        return 1;
    }
    return 0;
}

// Ctrl+C, or the end of the terminal, while a file is written: the tool ends at once and
// takes the temporary file with it, so the old OUT stays and nothing half-written is left.
void end_cleanly_on_signal(platform::TerminationSignals& signals) {
    std::thread([&signals] {
        const int signal = signals.wait();
        if (signal == 0) {
            return;
        }
        harvest::remove_temporary_files_being_written();
        std::cerr << "ewaybill-export2csv: stopped by " << platform::signal_name(signal)
                  << "; nothing written\n";
        platform::exit_immediately(128 + signal);
    }).detach();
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
    const std::vector<const char*> inputs(argv + 2, argv + argc);
    platform::TerminationSignals signals;
    end_cleanly_on_signal(signals);
    return names_workbook(argv[1]) ? write_workbook(argv[1], inputs) : write_csv(argv[1], inputs);
}
