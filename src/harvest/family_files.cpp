#include "harvest/family_files.h"

#include "harvest/output/csv_writer.h"
#include "harvest/output/workbook_writer.h"

namespace harvest {

std::string partial_file_name(const std::string& direction) {
    return "ewaybill_" + direction + ".partial.csv";
}

void write_family_csv(const HarvestStore& store, std::size_t family,
                      const std::filesystem::path& path) {
    write_csv_file(path, store.header(family), store.row_parts(family));
}

std::vector<RefusedCell> write_family_workbook(const HarvestStore& store, std::size_t family,
                                               const std::filesystem::path& path) {
    return write_workbook_file(path, store.families().at(family), store.header(family),
                               joined_rows(store.row_parts(family)));
}

}  // namespace harvest
