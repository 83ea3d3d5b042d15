#pragma once

#include <filesystem>

namespace harvest {
class ChunkAnswers;
}

namespace flow {

// The files of a harvest, one of each kind per family with rows, in `folder`; each logged.
// A complete CSV file makes an older run's partial file stale, and removes it. A CSV file
// that cannot be written throws.
void write_family_csv_files(const harvest::ChunkAnswers& answers,
                            const std::filesystem::path& folder);
// False when a workbook could not be written; the others are written all the same.
bool write_family_workbooks(const harvest::ChunkAnswers& answers,
                            const std::filesystem::path& folder);
// The rows of a harvest that ended early, never over the complete files; a failure is logged.
void write_partial_files(const harvest::ChunkAnswers& answers, const std::filesystem::path& folder);

}  // namespace flow
