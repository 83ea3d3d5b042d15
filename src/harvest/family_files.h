#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "harvest/harvest_store.h"
#include "harvest/output/workbook_sheet.h"

namespace harvest {

// "ewaybill_{direction}.partial.csv": the rows of a harvest that ended early.
std::string partial_file_name(const std::string& direction);

// A family's header and rows, chunks in date order, as a CSV file or a workbook whose one
// sheet is named after the family. Both replace the file whole; failures throw.
void write_family_csv(const HarvestStore& store, std::size_t family,
                      const std::filesystem::path& path);
std::vector<RefusedCell> write_family_workbook(const HarvestStore& store, std::size_t family,
                                               const std::filesystem::path& path);

}  // namespace harvest
