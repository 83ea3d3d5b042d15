#pragma once

#include <chrono>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "harvest/chunk_changes.h"
#include "harvest/output/workbook_sheet.h"

namespace harvest {

inline constexpr const char* kChangesCsvName = "ewaybill_changes.csv";
inline constexpr const char* kChangesWorkbookName = "ewaybill_changes.xlsx";

// One line of what a run found changed, with the family and when the earlier answer was
// fetched.
struct RunChange {
    std::string family;
    ChunkChange change;
    std::chrono::local_seconds previous_fetch;
};

// The run's changes of one account as the changes file: the preamble and header of every CSV
// file of the program, then a row per change. Only the header when nothing changed. Replaces
// the file whole; failures throw.
void write_changes_csv(const std::filesystem::path& path, const std::string& account,
                       std::span<const RunChange> changes);
// The same rows as a typed workbook with one sheet, "changes".
std::vector<RefusedCell> write_changes_workbook(const std::filesystem::path& path,
                                                const std::string& account,
                                                std::span<const RunChange> changes);

}  // namespace harvest
