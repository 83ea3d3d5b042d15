/*
 * Ties a run to the record of what earlier runs fetched, so that date chunks already there need no
 * new fetch. use_record_settings() comes first, as the lock and every opening of the record need
 * the location it sets. For an account, the lock is taken, reusable chunks are copied into the
 * harvest, fetched ones are recorded and compared, and the differences go to the changes files.
 * The first failure of the record sets record_out_of_reach_, after which these steps stand aside
 * and the run continues.
 */
#include <spdlog/spdlog.h>

#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/config_env.h"
#include "app/ewaybill_gui.h"
#include "app/record_settings.h"
#include "harvest/changes_files.h"
#include "harvest/date_chunks.h"
#include "harvest/families.h"
#include "keyring/password_store.h"
#include "platform/environment.h"
#include "record/harvest_record.h"
#include "store/account_lock.h"
#include "store/record_store.h"
#include "store/store_location.h"

namespace {

// With 8 of 12 chunks reused, 3 of them recent, the line says "Resuming"; with no recent ones, or
// with all 12 reused, it says "Taken from the record".
std::string reuse_line(const record::ReuseCount& count) {
    const std::string of = std::to_string(count.reused) + " of " + std::to_string(count.chunks);
    // Chunks an earlier run fetched of late, with some still lacking: that run ended early.
    if (count.recent > 0 && !count.all()) {
        return "Resuming: " + of + " date chunks are in the record.";
    }
    return "Taken from the record: " + of + " date chunks";
}

}  // namespace

// Reads STORE_URL from the file itself, not from the environment as use_record_settings() does,
// and keeps no location, so it does not depend on that call.
void EWaybillGUI::load_record_driver() {
    try {
        const auto location = store::store_location(
            app::config_env_value(output_dir / "config.env", "STORE_URL"), record_file());
        store::RecordStore::load_driver(location);
    } catch (const std::exception&) {
        // The flow says what is wrong with STORE_URL when it reads the settings.
    }
}

std::filesystem::path EWaybillGUI::record_file() const {
    return output_dir / "ewaybill.db";
}

// On false the status already shows the reason. record_location_ is assigned last, so a bad value
// in any of the settings leaves it as it was.
bool EWaybillGUI::use_record_settings() {
    try {
        reuse_settings_ = app::record_settings_from(platform::get_env("SETTLED_AFTER_DAYS"),
                                                    platform::get_env("REUSE_HOURS"),
                                                    platform::get_env("FETCH_ALL"));
        record_location_ = store::store_location(platform::get_env("STORE_URL"), record_file());
    } catch (const std::exception& error) {
        spdlog::error("{}", error.what());
        updateStatusAndRaise(std::string("Invalid setting in config.env: ") + error.what());
        return false;
    }
    // A password the location already has wins over the keyring, and a lookup that finds nothing
    // is no error here.
    if (record_location_->is_server() && !record_location_->password()) {
        // Never in config.env: the keyring's entry, else libpq's own ~/.pgpass.
        const keyring::PasswordLookup lookup = keyring::read_entry("STORE_URL");
        if (lookup.state == keyring::PasswordLookup::State::found) {
            record_location_->set_password(lookup.password);
        }
    }
    return true;
}

// True also when another run holds the account: it is then skipped, so it needs no login either.
// The order matters, as the record is asked only once the lock question is settled.
bool EWaybillGUI::account_needs_no_login() {
    return !take_account_lock() || serve_account_from_record();
}

// False only when another run holds the lock. Without a usable record there is nothing to lock, so
// the answer is true and the account is fetched as usual. The lock of the previous account is let
// go first.
bool EWaybillGUI::take_account_lock() {
    account_lock_.reset();
    if (record_out_of_reach_ || !record_location_) {
        return true;
    }
    try {
        account_lock_ = store::AccountLock::try_take(*record_location_, username);
    } catch (const std::exception& error) {
        record_cannot_be_used(error.what());
        return true;
    }
    if (account_lock_) {
        return true;
    }
    const std::string text = username + " is being fetched by another run.";
    spdlog::error("{}", text);
    skip_or_stop(text, "another run is fetching it");
    return false;
}

// Whole seconds, rounded down: 12:00:00.9 becomes 12:00:00. options_.wall_clock, when set,
// replaces the system clock.
std::chrono::sys_seconds EWaybillGUI::record_clock() const {
    const auto now = options_.wall_clock ? options_.wall_clock() : std::chrono::system_clock::now();
    return std::chrono::floor<std::chrono::seconds>(now);
}

// Each call opens the store anew and the caller owns the result. Callers must take nullptr as "go
// on without the record", not as an error to report: the failure has been reported here.
std::unique_ptr<record::HarvestRecord> EWaybillGUI::open_record() {
    if (record_out_of_reach_ || !record_location_) {
        return nullptr;
    }
    try {
        return std::make_unique<record::HarvestRecord>(
            std::make_unique<store::RecordStore>(*record_location_), username, reuse_settings_);
    } catch (const std::exception& error) {
        record_cannot_be_used(error.what());
        return nullptr;
    }
}

// Once a run: the run goes on as it would without a record, its files the same.
void EWaybillGUI::record_cannot_be_used(const std::string& reason) {
    // Only the first reason is logged and shown; later failures would overwrite it.
    if (record_out_of_reach_) {
        return;
    }
    record_out_of_reach_ = true;
    spdlog::warn("The run goes on without the record of what was fetched: {}", reason);
    set_record_lines("The record of what was fetched is not used: " + reason, {});
}

void EWaybillGUI::set_record_lines(std::string reuse, std::string changes) {
    std::lock_guard lock(record_lines_mutex_);
    record_reuse_line_ = std::move(reuse);
    record_changes_line_ = std::move(changes);
}

// Each line that is not empty brings its own leading line break, so the result can be put straight
// after other text and is empty when there is nothing to say.
std::string EWaybillGUI::record_lines() const {
    std::lock_guard lock(record_lines_mutex_);
    std::string lines;
    for (const std::string* line :
         {&record_reuse_line_, &record_changes_line_, &books_line_, &review_line_}) {
        if (!line->empty()) {
            lines += "\n" + *line;
        }
    }
    return lines;
}

bool EWaybillGUI::serve_account_from_record() {
    std::vector<harvest::DateChunk> chunks;
    try {
        chunks = harvest::get_date_chunks(from_date_str, to_date_str);
    } catch (const std::exception&) {
        return false;  // the harvest says what is wrong with the dates
    }
    const auto record = open_record();
    if (!record) {
        return false;
    }
    try {
        const auto families =
            harvest::choose_families(module_name, username, from_date_str, to_date_str);
        // One chunk lacking in any family is enough to need the login: 11 of 12 answers false.
        // This only counts; the chunks are not taken here.
        if (!record->count_reusable(families, chunks, record_clock()).all()) {
            return false;
        }
    } catch (const std::exception& error) {
        record_cannot_be_used(error.what());
        return false;
    }
    spdlog::info("Every date chunk of {} is in the record: no login.", username);
    // Outside the try block, so an error in the download is not mistaken for a failure of the
    // record.
    run_report_download();
    return true;
}

// Starts the list of changes afresh. changes_kept_ stays false until the record has answered, so
// each early return also keeps write_changes_files() from writing.
void EWaybillGUI::take_chunks_from_record(harvest::HarvestStore& harvest) {
    run_changes_.clear();
    changes_kept_ = false;
    if (record_out_of_reach_) {
        return;
    }
    // Cleared only after the check above, which leaves the message about an unusable record in
    // view.
    set_record_lines({}, {});
    const auto record = open_record();
    if (!record) {
        return;
    }
    try {
        const record::ReuseCount count = record->take_reusable(
            harvest, record_clock(),
            [](const std::string& family, const harvest::DateChunk& chunk) {
                spdlog::info("Taken from the record: {} {} to {}", family, chunk.start, chunk.end);
            });
        changes_kept_ = true;
        if (count.reused > 0) {
            spdlog::info("{}", reuse_line(count));
            set_record_lines(reuse_line(count), {});
            updateStatus("Preparing report extraction...");
        }
    } catch (const std::exception& error) {
        // What was taken before the failure is the record's answer all the same.
        record_cannot_be_used(error.what());
    }
}

void EWaybillGUI::record_fetched_chunk(const std::string& family, const harvest::DateChunk& chunk,
                                       const harvest::TableResult& answer) {
    if (answer.is_failed()) {
        return;
    }
    const auto record = open_record();
    if (!record) {
        // A fetched chunk that could not be compared makes the whole list incomplete, so no
        // changes files are written. A failed answer, above, was not fetched and does not count
        // against the list.
        changes_kept_ = false;
        return;
    }
    try {
        for (harvest::RunChange& change :
             record->record_fetch(family, chunk, record_clock(), answer)) {
            run_changes_.push_back(std::move(change));
        }
    } catch (const std::exception& error) {
        changes_kept_ = false;
        record_cannot_be_used(error.what());
    }
}

// Only when every fetched chunk was compared: a partial list would read as "nothing else
// changed".
void EWaybillGUI::write_changes_files() {
    if (!changes_kept_ || record_out_of_reach_) {
        return;
    }
    const auto csv = data_dir() / harvest::kChangesCsvName;
    const auto workbook = data_dir() / harvest::kChangesWorkbookName;
    try {
        // The CSV decides: if it fails, no workbook is tried and no count or status line is set. A
        // failed workbook is only logged, and the changes still count.
        harvest::write_changes_csv(csv, username, run_changes_);
        spdlog::info("Changes since the last fetch: {} ({})", run_changes_.size(), csv.string());
    } catch (const std::exception& error) {
        spdlog::error("Could not write {}: {}", csv.string(), error.what());
        return;
    }
    try {
        for (const auto& cell : harvest::write_changes_workbook(workbook, username, run_changes_)) {
            spdlog::warn("Workbook {}: cell {} {}", workbook.string(), cell.reference(),
                         cell.reason);
        }
    } catch (const std::exception& error) {
        spdlog::error("Could not write workbook {}: {}", workbook.string(), error.what());
    }
    run_change_count_ += run_changes_.size();
    changes_written_ = true;
    std::lock_guard lock(record_lines_mutex_);
    // Set directly, since set_record_lines() would also replace the line about reuse.
    record_changes_line_ = changes_line(run_changes_.size());
}

std::string EWaybillGUI::changes_line(std::size_t count) {
    return "Changes since the last fetch: " + std::to_string(count) + " (" +
           harvest::kChangesCsvName + ")";
}
