#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "harvest/changes_files.h"
#include "harvest/reuse_rule.h"
#include "record/account_record.h"
#include "store/store_location.h"

namespace harvest {
class ChunkAnswers;
struct DateChunk;
struct TableResult;
}  // namespace harvest
namespace record {
class AccountRecord;
}  // namespace record
namespace store {
class AccountLock;
}

namespace flow {

struct Account;
class StatusSink;

// The record's use: its settings and place, each account's lock on it, the chunks it serves,
// each fetched chunk recorded, and the changes of a run. Flow threads only, but for the status
// lines, which any thread reads. A record that fails is given up for the rest of the run with
// one WARNING, and the run goes on as it would without it, its files the same.
class RecordUse {
  public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    // `output_dir` holds config.env and the record's SQLite file; `clock`, when given, stamps
    // the fetches and judges what is reused.
    RecordUse(std::filesystem::path output_dir, StatusSink& status, WallClock clock);
    ~RecordUse();

    // Main thread, once: the database driver that STORE_URL calls for (Qt keeps a driver in
    // the thread that loaded it, and flow threads come and go).
    void load_driver() const;
    // SETTLED_AFTER_DAYS, REUSE_HOURS, FETCH_ALL and STORE_URL; false (with the status) for a
    // bad one.
    bool use_settings();

    // A new account: the status lines start afresh, unless the record is out of reach.
    void begin_account();
    // The account's hold on the record, so one run fetches an account at a time; false when
    // another run holds it (logged). A hold already taken for the account is kept, so that a
    // login entered again never lets another run in between.
    bool take_account_lock(const std::string& account);
    // The account has ended: its lock and its connection to the record go.
    void release_account_lock();
    // True when the record holds every chunk of the account: its harvest needs no login. The
    // clock is read once here, and what is taken from the record is judged by that reading.
    bool serves_whole_account(const Account& account);
    // Answers the new harvest's chunks that the record serves, from the record.
    void take_chunks_from_record(harvest::ChunkAnswers& answers, const std::string& account);
    // A fetched chunk into the record; what changed since its previous fetch is kept. False,
    // with the chunk not recorded, when the account's lock was lost and cannot be taken back
    // at once: the account must stop, since another run may be fetching it.
    bool record_fetched_chunk(const std::string& account, const std::string& family,
                              const harvest::DateChunk& chunk, const harvest::TableResult& answer);
    static std::string lock_lost_text(const std::string& account);
    // The changes files of the account's harvest, only when every fetched chunk was compared
    // (a partial list would read as "nothing else changed") and one was fetched at all (a run
    // served by the record leaves the list of the run before).
    void write_changes_files(const std::filesystem::path& folder, const std::string& account);
    // The run has ended: the status line counts the changes of every account.
    void end_of_run();
    // What the record served and what changed, each on a line after a "\n"; any thread.
    std::string status_lines() const;

  private:
    std::filesystem::path record_file() const;  // ~/Orvane/ewaybill.db
    // The account's record, opened at its first use and kept until the account ends: one
    // connection for every chunk. Nothing once it has failed this run.
    record::AccountRecord* open_record(const std::string& account);
    void close_record();
    void record_cannot_be_used(const std::string& reason);
    std::chrono::sys_seconds now() const;
    // The account's one reading of the clock, taken at its first use.
    std::chrono::sys_seconds decision_time();
    // Reads every reusable chunk into `answers`; false on a failure (given up).
    bool take_into(record::AccountRecord& record, harvest::ChunkAnswers& answers,
                   std::chrono::sys_seconds at, record::ReuseCount& count);
    void set_lines(std::string reuse, std::string changes);

    std::filesystem::path output_dir_;
    StatusSink& status_;
    WallClock clock_;
    harvest::ReuseSettings reuse_settings_;
    std::optional<store::StoreLocation> location_;
    std::unique_ptr<store::AccountLock> account_lock_;
    std::string lock_account_;  // whose account_lock_ is
    bool lock_still_held(const std::string& account);
    std::unique_ptr<record::AccountRecord> record_;
    std::string record_account_;  // whose record_ is
    bool out_of_reach_ = false;
    std::optional<std::chrono::sys_seconds> decided_at_;
    // The account's harvest as the record served it whole, for the harvest to start from.
    std::unique_ptr<harvest::ChunkAnswers> served_;
    record::ReuseCount served_count_;
    std::vector<harvest::RunChange> run_changes_;
    // Every fetched chunk of the harvest was compared with its previous fetch.
    bool every_fetch_compared_ = false;
    std::size_t fetched_count_ = 0;  // chunks of the harvest fetched and recorded
    std::size_t run_change_count_ = 0;
    // Of the account's changes, those already in run_change_count_: a second pass writes the
    // account's list again, with the first pass's changes in it.
    std::size_t account_counted_ = 0;
    bool changes_written_ = false;
    mutable std::mutex lines_mutex_;
    std::string reuse_line_;
    std::string changes_line_;
};

}  // namespace flow
