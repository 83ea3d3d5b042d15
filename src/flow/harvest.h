#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "harvest/chunk_answers.h"
#include "harvest/chunk_failures.h"

namespace flow {

// One chunk as the harvest fetches it, with the status of its step.
struct ChunkTask {
    std::string direction;
    harvest::DateChunk chunk;
    std::string step_text;
};

// One family as the harvest comes to it: the chunks still to be fetched on its report page.
struct FamilyTask {
    std::string direction;
    std::vector<std::size_t> pending;
    // False when a retry, or a harvest going on after a new login, needs not open the page.
    bool page_needed = true;
};

// The harvest part: the answers of every chunk of every family, where the harvest stands,
// the portal's ends of the session, the retry of failed chunks and the files. Flow threads
// run it; the GUI thread writes the partial files at a close. The answers are guarded by one
// lock; once the phase is `saved` nothing writes them until the same flow thread starts the
// next harvest, so answers() is read without it.
class Harvest {
  public:
    // Fetching chunks (an end now leaves partial files), saving the CSV files (an end waits
    // for them), or done with them.
    enum class Phase { none, fetching, saving, saved };
    // What the flow does once the harvest's files are written.
    enum class AfterEnd {
        second_pass,      // several accounts: the failed chunks once more, now
        account_done,     // several accounts: the next account
        retry_button,     // one account with failed chunks: the person may retry them
        workbook_failed,  // a workbook could not be written
        books_failed,     // a reconciliation could not be written
        completed,        // the window closes
    };

    // A new account: its workbooks and its second pass are still to come.
    void begin_account();
    // A new harvest of `answers`, each chunk still to be fetched unless answered already.
    void start(harvest::ChunkAnswers answers);
    // The fetching begins, or goes on after a new login or in a retry.
    void begin_fetching();
    Phase phase() const { return phase_; }
    void set_phase(Phase phase) { phase_ = phase; }

    std::size_t family_count() const { return answers_.families().size(); }
    FamilyTask family_task(std::size_t family) const;
    ChunkTask begin_chunk(harvest::ChunkPlace place);
    // Keeps the chunk's answer and logs a change of the report's columns; answers the bar's
    // value with the chunks of this pass done so far.
    int take_answer(harvest::ChunkPlace place, harvest::TableResult result);
    const std::string& step_text() const { return step_text_; }

    // The portal ended the session: nothing while the harvest waits for a new login, to go on
    // where it was; why it ends instead, once the portal has ended the session too often.
    std::optional<std::string> after_session_end();
    bool waits_for_login() const { return relogin_pending_; }
    // True once: the harvest goes on where the session ended.
    bool resume_after_login() { return relogin_pending_.exchange(false); }
    void stop_waiting_for_login() { relogin_pending_ = false; }

    // The CSV files (a failure throws), then the workbooks (a failure is kept).
    void write_csv_files(const std::filesystem::path& folder);
    void write_workbooks(const std::filesystem::path& folder);
    // At a close or an early end: the rows of a harvest that was fetching go to partial files.
    void keep_unfinished_rows(const std::filesystem::path& folder);
    harvest::ChunkFailures failures() const;
    AfterEnd after_harvest_end(const harvest::ChunkFailures& failures, bool several_accounts,
                               bool books_failed);
    bool workbook_failed() const { return workbook_failed_; }
    // False while a retry runs: a press then is dropped.
    bool claim_retry() { return !retry_running_.exchange(true); }
    // Every failed chunk to be fetched again; answers how many.
    std::size_t reset_failed();

    const harvest::ChunkAnswers& answers() const { return answers_; }
    // Runs `fn` on the answers under the harvest's lock.
    void with_answers(const std::function<void(harvest::ChunkAnswers&)>& fn);

  private:
    mutable std::mutex mutex_;
    harvest::ChunkAnswers answers_;
    std::atomic<Phase> phase_{Phase::none};
    std::size_t pass_chunks_ = 0;  // the chunks of the current pass, for the bar
    int session_ends_ = 0;
    bool workbook_failed_ = false;
    bool second_pass_done_ = false;
    std::string step_text_;
    // Read by the GUI thread for the status's last line.
    std::atomic<bool> relogin_pending_{false};
    std::atomic<bool> retry_running_{false};
};

}  // namespace flow
