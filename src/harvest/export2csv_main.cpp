// ewaybill-export2csv OUT.csv FILE...: turns report exports saved by hand into the CSV file the
// harvest would write for them.
#include <exception>
#include <iostream>
#include <vector>

#include "harvest/csv_writer.h"
#include "harvest/export_reader.h"
#include "harvest/family_merge.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: ewaybill-export2csv OUT.csv FILE...\n"
                     "Reads each exported report (CommonReport*.xls) and writes their rows,\n"
                     "merged in the order given, to OUT.csv.\n";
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
        harvest::write_csv_file(argv[1], merge.header(), merge.rows());
    } catch (const std::exception& error) {
        std::cerr << "ewaybill-export2csv: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
