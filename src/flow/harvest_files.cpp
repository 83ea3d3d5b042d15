/*
 * Writes a harvest's answers to disk family by family, passing over families without rows. The
 * three writers differ in how they fail: a CSV error leaves the loop and reaches the caller, a
 * workbook error is logged and turns the result false, and a partial file's error is only logged.
 * Complete and partial files are tied together, as a CSV file that lacks no chunk removes its
 * family's partial file.
 */
#include "flow/harvest_files.h"

#include <spdlog/spdlog.h>

#include <exception>
#include <string>
#include <system_error>
#include <vector>

#include "harvest/chunk_answers.h"
#include "harvest/family_files.h"
#include "harvest/output/csv_writer.h"
#include "harvest/output/workbook_writer.h"

namespace flow {

namespace {

std::string chunk_list(const std::vector<harvest::DateChunk>& chunks) {
    std::string text;
    for (const auto& chunk : chunks) {
        // The separator goes before every chunk but the first, as in "A to B; C to D"; an empty
        // list gives an empty string.
        text += (text.empty() ? "" : "; ") + chunk.start + " to " + chunk.end;
    }
    return text;
}

}  // namespace

void write_family_csv_files(const harvest::ChunkAnswers& answers,
                            const std::filesystem::path& folder) {
    for (std::size_t f = 0; f < answers.families().size(); ++f) {
        if (!answers.has_rows(f)) {
            continue;
        }
        const std::string& direction = answers.families()[f];
        const auto path = folder / harvest::csv_file_name(direction);
        // Written before the partial file is touched: if this throws, the older rows are still
        // there, and the families after this one are not written.
        harvest::write_family_csv(answers, f, path);
        spdlog::info("{} report saved: {}", direction, path.string());
        const auto partial = folder / harvest::partial_file_name(direction);
        std::error_code ignored;
        // With chunks lacking, the test stops before remove and the partial file stays. remove
        // answers false when there was no file, so only a real deletion is logged, and the error
        // code keeps a failed one from throwing.
        if (answers.lacking(f).empty() && std::filesystem::remove(partial, ignored)) {
            spdlog::info("Removed the partial file of an earlier run: {}", partial.string());
        }
    }
}

bool write_family_workbooks(const harvest::ChunkAnswers& answers,
                            const std::filesystem::path& folder) {
    bool written = true;
    for (std::size_t f = 0; f < answers.families().size(); ++f) {
        if (!answers.has_rows(f)) {
            continue;
        }
        const std::string& direction = answers.families()[f];
        const auto path = folder / harvest::workbook_file_name(direction);
        try {
            // The cells handed back are only warned about; they do not turn the result false.
            for (const auto& cell : harvest::write_family_workbook(answers, f, path)) {
                spdlog::warn("Workbook {}: cell {} {}", path.string(), cell.reference(),
                             cell.reason);
            }
            spdlog::info("{} workbook saved: {}", direction, path.string());
        } catch (const std::exception& error) {
            spdlog::error("Could not write workbook {}: {}", path.string(), error.what());
            // Stays false for the rest of the loop, so one failure marks the whole call while
            // later families still get their workbooks.
            written = false;
        }
    }
    return written;
}

void write_partial_files(const harvest::ChunkAnswers& answers,
                         const std::filesystem::path& folder) {
    for (std::size_t f = 0; f < answers.families().size(); ++f) {
        const std::string& direction = answers.families()[f];
        const std::vector<harvest::DateChunk> lacking = answers.lacking(f);
        if (!answers.has_rows(f)) {
            // Nothing to keep, but a person must know which chunks were never fetched.
            if (!lacking.empty()) {
                spdlog::error(
                    "The harvest ended early: no rows of {} were fetched; it lacks "
                    "the date chunks: {}",
                    direction, chunk_list(lacking));
            }
            continue;
        }
        const auto path = folder / harvest::partial_file_name(direction);
        // Caught inside the loop, so a family whose file fails does not cost the others their
        // rows.
        try {
            harvest::write_family_csv(answers, f, path);
            // A family can be complete although the harvest ended early, for instance when a later
            // family was being fetched; the list of chunks would then be empty.
            if (lacking.empty()) {
                spdlog::error(
                    "The harvest ended early: {} holds the rows fetched so far; it has "
                    "all of its date chunks",
                    path.string());
            } else {
                spdlog::error(
                    "The harvest ended early: {} holds the rows fetched so far; it "
                    "lacks the date chunks: {}",
                    path.string(), chunk_list(lacking));
            }
        } catch (const std::exception& error) {
            spdlog::error("Could not write the partial file {}: {}", path.string(), error.what());
        }
    }
}

}  // namespace flow
