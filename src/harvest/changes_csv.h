#pragma once

#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/chunk_changes.h"

namespace harvest {

inline constexpr std::array<std::string_view, 8> kChangesCsvHeader = {
    "account", "family", "EWB No.", "change", "column", "before", "after", "previous fetch"};

// "DD/MM/YYYY HH:MM" of a local wall-clock time.
std::string fetch_time_text(std::chrono::local_seconds time);

// One row of the changes file, in the header's order; previous_fetch is when the earlier
// answer was fetched.
std::vector<std::string> change_csv_cells(std::string_view account, std::string_view family,
                                          const ChunkChange& change,
                                          std::chrono::local_seconds previous_fetch);

}  // namespace harvest
