#include "flow/harvest.h"

#include <spdlog/spdlog.h>

#include "flow/harvest_files.h"
#include "harvest/column_change.h"
#include "harvest/harvest_progress.h"
#include "harvest/session_ended.h"
#include "platform/ascii_case.h"

namespace flow {

void Harvest::begin_account() {
    workbook_failed_ = false;
    second_pass_done_ = false;
}

void Harvest::start(harvest::ChunkAnswers answers) {
    std::lock_guard lock(mutex_);
    answers_ = std::move(answers);
    pass_chunks_ = answers_.pending_count();
    session_ends_ = 0;
    workbook_failed_ = false;
}

void Harvest::begin_fetching() {
    step_text_ = "Preparing report extraction...";
    phase_ = Phase::fetching;
}

FamilyTask Harvest::family_task(std::size_t family) const {
    std::lock_guard lock(mutex_);
    // A retry or a harvest that goes on after a new login opens only the pages it needs.
    FamilyTask task{answers_.families()[family], answers_.pending(family), true};
    task.page_needed = !task.pending.empty() || answers_.chunks().empty();
    return task;
}

ChunkTask Harvest::begin_chunk(harvest::ChunkPlace place) {
    ChunkTask task;
    std::size_t chunk_count = 0;
    {
        std::lock_guard lock(mutex_);
        task.direction = answers_.families()[place.family];
        task.chunk = answers_.chunks()[place.chunk];
        chunk_count = answers_.chunks().size();
    }
    step_text_ =
        fmt::format("Processing {} ({}/{}): {} to {}...", platform::ascii_upper(task.direction),
                    place.chunk + 1, chunk_count, task.chunk.start, task.chunk.end);
    task.step_text = step_text_;
    return task;
}

int Harvest::take_answer(harvest::ChunkPlace place, harvest::TableResult result) {
    std::size_t pending = 0;
    {
        std::lock_guard lock(mutex_);
        answers_.answer(place, std::move(result));
        if (const auto change = harvest::column_change_record(answers_, place)) {
            spdlog::warn("{}", *change);
        }
        pending = answers_.pending_count();
    }
    harvest::HarvestProgress progress(1, pass_chunks_);
    for (std::size_t done = pending; done < pass_chunks_; ++done) {
        progress.advance();
    }
    return progress.bar_value();
}

std::optional<std::string> Harvest::after_session_end() {
    if (++session_ends_ >= harvest::session_ends_per_harvest) {
        return "the portal ended the session " + std::to_string(session_ends_) + " times";
    }
    spdlog::warn("The portal ended the session during the harvest. Waiting for a new login.");
    relogin_pending_ = true;
    return std::nullopt;
}

// Each phase is set under the lock, so a close sees the files either complete or not begun.
void Harvest::write_csv_files(const std::filesystem::path& folder) {
    std::lock_guard lock(mutex_);
    phase_ = Phase::saving;
    write_family_csv_files(answers_, folder);
    phase_ = Phase::saved;
}

// After every CSV file, so the rows are safe before the slower part. Once saved, the rows
// change no more and a close leaves them alone, so the workbooks are written without the
// lock: closing the window never waits for them.
void Harvest::write_workbooks(const std::filesystem::path& folder) {
    workbook_failed_ = !write_family_workbooks(answers_, folder);
}

void Harvest::keep_unfinished_rows(const std::filesystem::path& folder) {
    if (phase_ != Phase::fetching && phase_ != Phase::saving) {
        return;
    }
    // The worker stops taking chunks once the quit flag is set; the lock waits out a chunk
    // being stored or the CSV files being written, which then stand complete.
    std::lock_guard lock(mutex_);
    if (phase_ != Phase::fetching) {
        return;
    }
    write_partial_files(answers_, folder);
    phase_ = Phase::none;
}

harvest::ChunkFailures Harvest::failures() const {
    harvest::ChunkFailures failures;
    std::lock_guard lock(mutex_);
    for (const harvest::ChunkPlace& place : answers_.failed()) {
        const harvest::DateChunk& chunk = answers_.chunks()[place.chunk];
        failures.add(answers_.families()[place.family], chunk.start, chunk.end);
    }
    return failures;
}

Harvest::AfterEnd Harvest::after_harvest_end(const harvest::ChunkFailures& failures,
                                             bool several_accounts, bool books_failed) {
    if (several_accounts) {
        // No one may be there to press Retry: the failed chunks get one more pass now.
        if (!failures.empty() && !second_pass_done_) {
            second_pass_done_ = true;
            return AfterEnd::second_pass;
        }
        return AfterEnd::account_done;
    }
    if (!failures.empty()) {
        // The rows that are missing can be fetched again in this session.
        retry_running_ = false;
        return AfterEnd::retry_button;
    }
    if (workbook_failed_) {
        return AfterEnd::workbook_failed;
    }
    return books_failed ? AfterEnd::books_failed : AfterEnd::completed;
}

std::size_t Harvest::reset_failed() {
    std::lock_guard lock(mutex_);
    pass_chunks_ = answers_.reset_failed();
    return pass_chunks_;
}

void Harvest::with_answers(const std::function<void(harvest::ChunkAnswers&)>& fn) {
    std::lock_guard lock(mutex_);
    fn(answers_);
}

}  // namespace flow
