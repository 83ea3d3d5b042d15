#include <spdlog/spdlog.h>

#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "app/ewaybill_gui.h"
#include "harvest/chunk_failures.h"
#include "harvest/family_files.h"
#include "harvest/output/csv_writer.h"
#include "harvest/output/workbook_writer.h"

namespace {

bool lacks_nothing(const harvest::ChunkAnswers& store, std::size_t family) {
    return store.lacking(family).empty();
}

}  // namespace

// A CSV file that cannot be written ends the harvest; a workbook only marks the end.
void EWaybillGUI::finish_harvest() {
    write_family_csv_files();
    write_family_workbooks();
    write_changes_files();
    write_reconciliations();
    show_harvest_end();
}

void EWaybillGUI::write_family_csv_files() {
    std::lock_guard lock(harvest_mutex_);
    harvest_phase_ = HarvestPhase::saving;
    for (std::size_t f = 0; f < harvest_store_.families().size(); ++f) {
        if (!harvest_store_.has_rows(f)) {
            continue;
        }
        const std::string& direction = harvest_store_.families()[f];
        const auto path = data_dir() / harvest::csv_file_name(direction);
        harvest::write_family_csv(harvest_store_, f, path);
        spdlog::info("{} report saved: {}", direction, path.string());
        // A complete file makes an older run's partial file stale.
        const auto partial = data_dir() / harvest::partial_file_name(direction);
        std::error_code ignored;
        if (lacks_nothing(harvest_store_, f) && std::filesystem::remove(partial, ignored)) {
            spdlog::info("Removed the partial file of an earlier run: {}", partial.string());
        }
    }
    harvest_phase_ = HarvestPhase::saved;
}

// After every CSV file, so the rows are safe before the slower part. Once saved, the rows
// change no more and shutdown leaves them alone, so the workbooks are written without the
// lock: closing the window never waits for them.
void EWaybillGUI::write_family_workbooks() {
    workbook_failed_ = false;  // each workbook is written anew
    for (std::size_t f = 0; f < harvest_store_.families().size(); ++f) {
        if (!harvest_store_.has_rows(f)) {
            continue;
        }
        const std::string& direction = harvest_store_.families()[f];
        const auto path = data_dir() / harvest::workbook_file_name(direction);
        try {
            for (const auto& cell : harvest::write_family_workbook(harvest_store_, f, path)) {
                spdlog::warn("Workbook {}: cell {} {}", path.string(), cell.reference(),
                             cell.reason);
            }
            spdlog::info("{} workbook saved: {}", direction, path.string());
        } catch (const std::exception& error) {
            spdlog::error("Could not write workbook {}: {}", path.string(), error.what());
            workbook_failed_ = true;
        }
    }
}

void EWaybillGUI::show_harvest_end() {
    harvest::ChunkFailures failures;
    {
        std::lock_guard lock(harvest_mutex_);
        for (const harvest::ChunkPlace& place : harvest_store_.failed()) {
            const harvest::DateChunk& chunk = harvest_store_.chunks()[place.chunk];
            failures.add(harvest_store_.families()[place.family], chunk.start, chunk.end);
        }
    }
    if (!failures.empty()) {
        spdlog::error("{}", failures.record());
    }
    if (several_accounts()) {
        // No one may be there to press Retry: the failed chunks get one more pass now.
        if (!failures.empty() && !second_pass_done_) {
            second_pass_done_ = true;
            retry_failed_chunks();
            return;
        }
        updateProgressBar(100);
        finish_account();
        return;
    }
    updateProgressBar(100);
    if (!failures.empty()) {
        // The rows that are missing can be fetched again in this session; the button's
        // press takes its turn after this step has returned.
        retry_running_ = false;
        updateStatusAndRaise(failures.final_status());
        safe_after([this] { show_retry_ui(); });
    } else if (workbook_failed_) {
        updateStatusAndRaise(harvest::workbook_failed_status);
    } else if (!books_failures_.empty()) {
        updateStatusAndRaise(harvest::books_failed_status);
    } else {
        updateStatus(harvest::completed_status);
        safe_after([this] { close_window(); });
    }
}
