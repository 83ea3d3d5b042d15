#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace portal {

// The folder keeps this many of its newest saved files: 20 pairs.
inline constexpr std::size_t diagnosis_files_kept = 40;

// Where one save of `step` goes, without its extension: "{YYYYMMDD-HHMMSS}-{step}" in local
// time, inside `folder`. A save of the same step in the same second must not overwrite the
// one before, so while a .html or .png of that name exists, "-2", "-3", ... is added.
std::filesystem::path diagnosis_file_stem(const std::filesystem::path& folder,
                                          std::chrono::system_clock::time_point when,
                                          const std::string& step);

// Deletes the oldest saved files (by modification time, then name) until `keep` are left.
// Only names of the form above count; other files in the folder are left alone. Answers
// one line for each file that could not be deleted.
std::vector<std::string> keep_newest_diagnosis_files(const std::filesystem::path& folder,
                                                     std::size_t keep = diagnosis_files_kept);

}  // namespace portal
