#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "flow/account_outcome.h"
#include "settings/run_line.h"

namespace harvest {
class ChunkAnswers;
}

namespace flow {

class StatusSink;

// The account in use: the run file's fields, an empty date as today.
struct Account {
    std::string module_name, username, password, from_date_str, to_date_str;
};

// The accounts part: the run file's lines, the account in use, what became of each account
// and the run summary. Flow threads change it; the GUI thread reads the account for the
// panels it shows, and the outcomes at a close. The outcomes are written and read under the
// harvest's lock (Harvest::with_answers), so a close sees an account among them or in the
// harvest, never both or neither.
class Accounts {
  public:
    Accounts(std::filesystem::path output_dir, StatusSink& status);

    // Every account of the run file, in file order; throws with the reason. begin() then
    // takes one.
    void load(const std::filesystem::path& run_file);
    std::size_t count() const { return lines_.size(); }
    bool several() const { return lines_.size() > 1; }
    std::size_t index() const { return index_; }
    bool has_next() const { return index_ + 1 < lines_.size(); }
    const Account& current() const { return current_; }
    Account& current() { return current_; }
    // Where the account's files go: ~/Orvane, or ~/Orvane/{username} with several accounts.
    std::filesystem::path data_dir() const;

    // The account's fields into use, its folder made, its log record.
    void begin(std::size_t index);
    // The dates of the account in use; false, with the status, when they cannot be used.
    bool check_run_dates();
    // "Account 2 of 5: {username}" while several accounts run; empty otherwise.
    std::string title() const;
    // One bar for the whole run: each account has its equal share.
    int bar_value(int account_value) const;

    // Under the harvest's lock, once the account's turn is over: its outcome, from the
    // harvest's answers (every chunk lacking when its harvest never began).
    void record_outcome(bool skipped, bool workbook_failed, const harvest::ChunkAnswers& answers);
    // Under the harvest's lock, at a close before the run's end: the outcomes so far, the
    // account the run ended in as interrupted (with what its harvest fetched) and the rest as
    // not reached.
    std::vector<AccountOutcome> outcomes_of_ended_run(const harvest::ChunkAnswers& answers) const;
    const std::vector<AccountOutcome>& outcomes() const { return outcomes_; }
    bool all_complete() const;
    // ~/Orvane/run_summary.csv; a failure is logged.
    void write_run_summary(const std::vector<AccountOutcome>& outcomes) const;

    // The last account has ended: no more title, and the bar is the run's own.
    void mark_run_ended() { run_ended_ = true; }
    bool run_ended() const { return run_ended_; }

  private:
    std::filesystem::path output_dir_;
    StatusSink& status_;
    std::vector<settings::RunLine> lines_;
    std::size_t index_ = 0;
    Account current_;
    std::vector<AccountOutcome> outcomes_;
    std::atomic<bool> run_ended_{false};
};

}  // namespace flow
