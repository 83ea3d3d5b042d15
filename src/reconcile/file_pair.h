#pragma once

#include <filesystem>
#include <functional>

#include "harvest/output/csv_writer.h"
#include "reconcile/typed_workbook.h"

namespace reconcile {

// Writes a CSV file and a workbook that belong together: each is written complete under a
// temporary name before either is renamed into place, so a failure in either leaves both
// older files as they were. `rows` writes the CSV file's rows after its preamble, `sheets`
// the workbook's sheets. Throws std::runtime_error with the reason.
void write_file_pair(const std::filesystem::path& csv,
                     const std::function<void(harvest::CsvWriter&)>& rows,
                     const std::filesystem::path& workbook,
                     const std::function<void(TypedWorkbook&)>& sheets);

}  // namespace reconcile
