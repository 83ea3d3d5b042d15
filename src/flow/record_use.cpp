/*
 * Decides which date chunks of an account the record can answer, fills a harvest with them, stores
 * each newly fetched chunk and writes what changed. Without a successful use_settings() no lock is
 * taken and no record opened, and the run simply fetches. take_chunks_from_record() begins a
 * harvest by resetting the change list and counters that record_fetched_chunk() then fills and
 * write_changes_files() reads. A record that fails sets out_of_reach_, which nothing here clears,
 * so later calls pass the record by.
 */
#include "flow/record_use.h"

#include <spdlog/spdlog.h>

#include <exception>
#include <utility>

#include "flow/accounts.h"
#include "flow/status_sink.h"
#include "harvest/changes_csv.h"
#include "harvest/chunk_answers.h"
#include "harvest/date_chunks.h"
#include "harvest/families.h"
#include "keyring/password_store.h"
#include "platform/environment.h"
#include "platform/local_time.h"
#include "record/account_record.h"
#include "settings/config_env.h"
#include "settings/record_settings.h"
#include "store/account_lock.h"
#include "store/record_store.h"
#include "store/store_error.h"

namespace flow {

namespace {

// With 7 of 10 chunks reused, a non-zero `recent` gives "Resuming: 7 of 10 date chunks are in the
// record."; `recent` at 0 gives "Taken from the record: 7 of 10 date chunks". A complete set gets
// the second wording whatever `recent` is.
std::string reuse_line(const record::ReuseCount& count) {
    const std::string of = std::to_string(count.reused) + " of " + std::to_string(count.chunks);
    // Chunks an earlier run fetched of late, with some still lacking: that run ended early.
    if (count.recent > 0 && !count.all()) {
        return "Resuming: " + of + " date chunks are in the record.";
    }
    return "Taken from the record: " + of + " date chunks";
}

std::string changes_line(std::size_t count) {
    return "Changes since the last fetch: " + std::to_string(count) + " (" +
           harvest::kChangesCsvName + ")";
}

}  // namespace

RecordUse::RecordUse(std::filesystem::path output_dir, StatusSink& status, WallClock clock)
    : output_dir_(std::move(output_dir)), status_(status), clock_(std::move(clock)) {}

// Defined here because the header only forward-declares ChunkAnswers and AccountLock, and
// unique_ptr needs complete types to delete them. Members go in reverse order of declaration, so
// record_ closes before account_lock_ is let go.
RecordUse::~RecordUse() = default;

void RecordUse::load_driver() const {
    try {
        // Read from the file itself, whereas use_settings() reads the process environment;
        // location_ stays unset here.
        const auto location = store::store_location(
            settings::config_env_value(output_dir_ / "config.env", "STORE_URL"), record_file());
        store::RecordStore::load_driver(location);
    } catch (const std::exception&) {
        // The flow says what is wrong with STORE_URL when it reads the settings.
    }
}

std::filesystem::path RecordUse::record_file() const {
    return output_dir_ / "ewaybill.db";
}

bool RecordUse::use_settings() {
    try {
        // Assigned before STORE_URL is parsed, so a bad STORE_URL returns false with these reuse
        // settings already replaced and location_ as it was.
        reuse_settings_ = settings::record_settings_from(platform::get_env("SETTLED_AFTER_DAYS"),
                                                         platform::get_env("REUSE_HOURS"),
                                                         platform::get_env("FETCH_ALL"));
        location_ = store::store_location(platform::get_env("STORE_URL"), record_file());
    } catch (const std::exception& error) {
        spdlog::error("{}", error.what());
        status_.updateStatusAndRaise(std::string("Invalid setting in config.env: ") + error.what());
        return false;
    }
    if (location_->is_server() && !location_->password()) {
        // Never in config.env: the keyring's entry, else libpq's own ~/.pgpass.
        const keyring::PasswordLookup lookup = keyring::read_entry("STORE_URL");
        // Any other lookup state leaves the password unset and is no error here; true is still
        // returned.
        if (lookup.state == keyring::PasswordLookup::State::found) {
            location_->set_password(lookup.password);
        }
    }
    return true;
}

// Leaves the account lock alone, and keeps the notice of a record that failed earlier in the run
// on the status line.
void RecordUse::begin_account() {
    close_record();
    decided_at_.reset();
    served_.reset();
    account_counted_ = 0;
    if (!out_of_reach_) {
        set_lines({}, {});
    }
}

bool RecordUse::take_account_lock(const std::string& account) {
    if (account_lock_ && lock_account_ == account && account_lock_->held()) {
        return true;
    }
    // Let go before the next one is tried, so this object holds at most one account's lock.
    account_lock_.reset();
    lock_account_.clear();
    // With no record in use there is nothing to guard, so true here means "go on", not "locked".
    if (out_of_reach_ || !location_) {
        return true;
    }
    try {
        // Three outcomes: a lock, null when another run holds the account, or an exception, which
        // gives up the record and lets the account go on unlocked.
        account_lock_ = store::AccountLock::try_take(*location_, account);
    } catch (const std::exception& error) {
        record_cannot_be_used(error.what());
        return true;
    }
    if (account_lock_) {
        lock_account_ = account;
        return true;
    }
    spdlog::error("{} is being fetched by another run.", account);
    return false;
}

std::string RecordUse::lock_lost_text(const std::string& account) {
    return "The lock on " + account + " was lost; another run may be fetching it.";
}

// Checked before each chunk is recorded; a lock lost is taken again when no one else has it.
bool RecordUse::lock_still_held(const std::string& account) {
    // Also true when no lock is held for this account, as when the record could not be used at the
    // time the lock was asked for.
    if (!account_lock_ || lock_account_ != account || account_lock_->held()) {
        return true;
    }
    account_lock_.reset();
    try {
        // location_ is set here, since account_lock_ is non-null only after take_account_lock()
        // has checked it. A throw is logged and then counts as not getting the lock back; it does
        // not give up the record.
        account_lock_ = store::AccountLock::try_take(*location_, account);
    } catch (const std::exception& error) {
        spdlog::warn("Could not take the lock on {} again: {}", account, error.what());
    }
    if (account_lock_) {
        spdlog::warn("The lock on {} was lost and is taken again.", account);
        return true;
    }
    lock_account_.clear();
    return false;
}

void RecordUse::release_account_lock() {
    // The connection closes before the lock goes, so that this run is done with the record when
    // another may start on the account.
    close_record();
    account_lock_.reset();  // another run may fetch the account now
    lock_account_.clear();
}

std::chrono::sys_seconds RecordUse::now() const {
    const auto now = clock_ ? clock_() : std::chrono::system_clock::now();
    return std::chrono::floor<std::chrono::seconds>(now);
}

// One reading for the whole account keeps its chunks judged alike: a chunk just inside the reuse
// limit at the check cannot fall outside it minutes later when it is read.
std::chrono::sys_seconds RecordUse::decision_time() {
    if (!decided_at_) {
        decided_at_ = now();
    }
    return *decided_at_;
}

// The pointer is not the caller's to delete and dies with close_record(), so it must not be kept
// across a call that may give up the record. Null means going on without the record.
record::AccountRecord* RecordUse::open_record(const std::string& account) {
    if (out_of_reach_ || !location_) {
        return nullptr;
    }
    if (record_ && record_account_ == account) {
        return record_.get();
    }
    close_record();
    try {
        record_ = std::make_unique<record::AccountRecord>(
            std::make_unique<store::RecordStore>(*location_), account, reuse_settings_);
        // Set only once the constructor has succeeded, so the name never stands for a record that
        // did not open.
        record_account_ = account;
        return record_.get();
    } catch (const std::exception& error) {
        record_cannot_be_used(error.what());
        return nullptr;
    }
}

void RecordUse::close_record() {
    record_.reset();
    record_account_.clear();
}

// Once a run: the run goes on as it would without a record, its files the same.
void RecordUse::record_cannot_be_used(const std::string& reason) {
    // Only the first failure is logged and shown; later ones would replace the reason that
    // explains the run.
    if (out_of_reach_) {
        return;
    }
    out_of_reach_ = true;
    close_record();
    spdlog::warn("The run goes on without the record of what was fetched: {}", reason);
    set_lines("The record of what was fetched is not used: " + reason, {});
}

// Both lines change under one lock, so a reader never sees a new one beside an old one. The mutex
// is not recursive: do not call this while holding it.
void RecordUse::set_lines(std::string reuse, std::string changes) {
    std::lock_guard lock(lines_mutex_);
    reuse_line_ = std::move(reuse);
    changes_line_ = std::move(changes);
}

// Empty lines are left out, so the result is "" when there is nothing to say and otherwise starts
// with a newline, ready to append to a status text.
std::string RecordUse::status_lines() const {
    std::lock_guard lock(lines_mutex_);
    std::string lines;
    for (const std::string* line : {&reuse_line_, &changes_line_}) {
        if (!line->empty()) {
            lines += "\n" + *line;
        }
    }
    return lines;
}

bool RecordUse::serves_whole_account(const Account& account) {
    served_.reset();
    // A reading of its own: a refused OTP enters the start again, later.
    decided_at_ = now();
    std::vector<harvest::DateChunk> chunks;
    try {
        chunks = harvest::get_date_chunks(account.from_date_str, account.to_date_str);
    } catch (const std::exception&) {
        return false;  // the harvest says what is wrong with the dates
    }
    const auto record = open_record(account.username);
    if (!record) {
        return false;
    }
    // Built from the account's own module and dates; take_chunks_from_record() later compares
    // these families and chunks with the harvest's before it uses the answers.
    auto answers = std::make_unique<harvest::ChunkAnswers>(
        harvest::choose_families(account.module_name, account.username, account.from_date_str,
                                 account.to_date_str),
        std::move(chunks));
    try {
        // Counting comes first, so an account with a chunk still to fetch returns before anything
        // is read into the answers.
        if (!record->count_reusable(answers->families(), answers->chunks(), *decided_at_).all()) {
            return false;
        }
    } catch (const std::exception& error) {
        record_cannot_be_used(error.what());
        return false;
    }
    // Read now, so that a fetch that cannot be reused logs the account in; what was read is
    // the new harvest's all the same.
    record::ReuseCount count;
    if (!take_into(*record, *answers, *decided_at_, count)) {
        return false;
    }
    // Kept even when reading fell short of the count: if 10 chunks were counted but only 9 could
    // be taken, the account logs in and the harvest still starts with those 9.
    served_ = std::move(answers);
    served_count_ = count;
    if (!count.all()) {
        return false;
    }
    spdlog::info("Every date chunk of {} is in the record: no login.", account.username);
    return true;
}

// `count` is set only on success, while `answers` may be partly filled after a failure.
bool RecordUse::take_into(record::AccountRecord& record, harvest::ChunkAnswers& answers,
                          std::chrono::sys_seconds at, record::ReuseCount& count) {
    try {
        count = record.take_reusable(
            answers, at,
            [](const std::string& family, const harvest::DateChunk& chunk) {
                spdlog::info("Taken from the record: {} {} to {}", family, chunk.start, chunk.end);
            },
            [](const std::string& family, const harvest::DateChunk& chunk, std::size_t read,
               std::size_t recorded) {
                spdlog::warn(
                    "The record's fetch of {} {} to {} has {} rows of its {}: the chunk is "
                    "fetched again",
                    family, chunk.start, chunk.end, read, recorded);
            });
        return true;
    } catch (const std::exception& error) {
        // What was taken before the failure is the record's answer all the same.
        record_cannot_be_used(error.what());
        // Giving up the record has destroyed the object `record` refers to, so nothing may use it
        // from here on.
        return false;
    }
}

void RecordUse::take_chunks_from_record(harvest::ChunkAnswers& answers,
                                        const std::string& account) {
    run_changes_.clear();
    // Stays false through the early returns below, which keeps write_changes_files() from writing
    // a list for a harvest that had no record to compare with.
    every_fetch_compared_ = false;
    fetched_count_ = 0;
    account_counted_ = 0;
    if (out_of_reach_) {
        return;
    }
    set_lines({}, {});
    record::ReuseCount count;
    // Answers read before the login serve only a harvest of the same families and date chunks;
    // otherwise the record is read again, judged by the account's same clock reading.
    if (served_ && served_->families() == answers.families() &&
        served_->chunks() == answers.chunks()) {
        answers = std::move(*served_);
        count = served_count_;
    } else {
        const auto record = open_record(account);
        if (!record || !take_into(*record, answers, decision_time(), count)) {
            return;
        }
    }
    served_.reset();
    every_fetch_compared_ = true;
    if (count.reused > 0) {
        spdlog::info("{}", reuse_line(count));
        set_lines(reuse_line(count), {});
        status_.updateStatus("Preparing report extraction...");
    }
}

// The result says whether the account may go on, not whether the chunk was stored: a failed
// answer, a missing record and a store error all return true.
bool RecordUse::record_fetched_chunk(const std::string& account, const std::string& family,
                                     const harvest::DateChunk& chunk,
                                     const harvest::TableResult& answer) {
    if (answer.is_failed()) {
        return true;
    }
    if (!lock_still_held(account)) {
        every_fetch_compared_ = false;
        return false;
    }
    const auto record = open_record(account);
    if (!record) {
        every_fetch_compared_ = false;
        return true;
    }
    try {
        // Stamped with the time of this fetch, not with decision_time(), which may be much earlier
        // in a long harvest.
        for (harvest::RunChange& change : record->record_fetch(family, chunk, now(), answer)) {
            run_changes_.push_back(std::move(change));
        }
        // Reached only when the record took the chunk, so write_changes_files() does not count
        // refused or failed ones.
        ++fetched_count_;
    } catch (const store::StaleStamp& refused) {
        // Kept, it would pass for older than it is; what it changed is not listed either.
        every_fetch_compared_ = false;
        // A refused stamp costs this chunk and the harvest's changes list, but the record stays
        // open for the next chunk, unlike the errors caught below.
        spdlog::warn(
            "The record refuses the fetch of {} {} to {} stamped {}: the chunk's newest fetch is "
            "stamped {}, over a minute later. Is this machine's clock right?",
            family, chunk.start, chunk.end,
            harvest::fetch_time_text(platform::local_time(refused.stamp)),
            harvest::fetch_time_text(platform::local_time(refused.newest)));
    } catch (const std::exception& error) {
        every_fetch_compared_ = false;
        record_cannot_be_used(error.what());
    }
    return true;
}

void RecordUse::write_changes_files(const std::filesystem::path& folder,
                                    const std::string& account) {
    if (!every_fetch_compared_ || out_of_reach_ || fetched_count_ == 0) {
        return;
    }
    const auto csv = folder / harvest::kChangesCsvName;
    const auto workbook = folder / harvest::kChangesWorkbookName;
    try {
        harvest::write_changes_csv(csv, account, run_changes_);
        spdlog::info("Changes since the last fetch: {} ({})", run_changes_.size(), csv.string());
    } catch (const std::exception& error) {
        spdlog::error("Could not write {}: {}", csv.string(), error.what());
        // Without the CSV nothing is counted and the status line stays; a failed workbook below is
        // only logged, as the CSV already holds the list.
        return;
    }
    try {
        for (const auto& cell : harvest::write_changes_workbook(workbook, account, run_changes_)) {
            spdlog::warn("Workbook {}: cell {} {}", workbook.string(), cell.reference(),
                         cell.reason);
        }
    } catch (const std::exception& error) {
        spdlog::error("Could not write workbook {}: {}", workbook.string(), error.what());
    }
    // Adds only what is new since the last pass: 5 changes add 5 - 0, and a second pass whose list
    // has grown to 8 adds 8 - 5 = 3, making 8 and not 13. The difference cannot go below zero, as
    // the list only grows until take_chunks_from_record() clears it and zeroes account_counted_
    // with it.
    run_change_count_ += run_changes_.size() - account_counted_;
    account_counted_ = run_changes_.size();
    changes_written_ = true;
    // Locks directly instead of calling set_lines(), which would wipe the reuse line.
    std::lock_guard lock(lines_mutex_);
    changes_line_ = changes_line(run_changes_.size());
}

void RecordUse::end_of_run() {
    close_record();
    // When no changes file was written, the last account's lines stay; otherwise the run's total
    // replaces both.
    if (changes_written_) {
        set_lines({}, changes_line(run_change_count_));
    }
}

}  // namespace flow
