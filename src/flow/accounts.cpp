#include "flow/accounts.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <system_error>

#include "flow/status_sink.h"
#include "harvest/chunk_answers.h"
#include "harvest/date_chunks.h"
#include "harvest/families.h"
#include "harvest/output/csv_writer.h"
#include "harvest/output/date_text.h"
#include "harvest/output/run_summary.h"
#include "platform/private_files.h"
#include "settings/run_file.h"
#include "settings/today.h"

namespace fs = std::filesystem;

namespace flow {

namespace {

// The line's fields, each empty one at its default.
Account account_of(const settings::RunLine& line) {
    Account account;
    account.from_date_str = settings::today_text();
    account.to_date_str = settings::today_text();
    std::string* fields[] = {&account.module_name, &account.username, &account.password,
                             &account.from_date_str, &account.to_date_str};
    for (std::size_t i = 0; i < line.fields.size(); ++i) {
        if (!line.fields[i].empty()) {
            *fields[i] = line.fields[i];
        }
    }
    return account;
}

}  // namespace

Accounts::Accounts(fs::path output_dir, StatusSink& status)
    : output_dir_(std::move(output_dir)), status_(status), current_(account_of({})) {}

void Accounts::load(const fs::path& run_file) {
    lines_.clear();
    current_ = account_of({});
    const auto lines = settings::parse_run_file(settings::read_text_file(run_file));
    // One account keeps its date check at the start of the flow, with its own status.
    if (lines.size() > 1) {
        settings::check_account_dates(lines, settings::today());
    }
    for (const settings::AccountLine& line : lines) {
        lines_.push_back(line.run_line);
    }
}

fs::path Accounts::data_dir() const {
    return several() ? output_dir_ / current_.username : output_dir_;
}

void Accounts::begin(std::size_t index) {
    index_ = index;
    current_ = account_of(lines_[index]);
    if (!several()) {
        return;
    }
    spdlog::info("Account {} of {}: {}", index + 1, lines_.size(), current_.username);
    // The account's reports are the taxpayer's own: owner only.
    std::error_code error;
    platform::make_private_folder(data_dir(), error);
    if (error) {
        spdlog::error("Cannot create the account folder {}: {}", data_dir().string(),
                      error.message());
    }
}

bool Accounts::check_run_dates() {
    const auto from = harvest::parse_date_text(current_.from_date_str);
    const auto to = harvest::parse_date_text(current_.to_date_str);
    if (!from || !to) {
        status_.updateStatusAndRaise("Invalid Date Format in login3.txt! Use DD/MM/YYYY");
        return false;
    }
    if (*from > *to) {
        status_.updateStatusAndRaise("The first date is after the last date in login3.txt");
        return false;
    }
    return true;
}

std::string Accounts::title() const {
    if (!several() || run_ended_) {
        return {};
    }
    return "Account " + std::to_string(index_ + 1) + " of " + std::to_string(lines_.size()) + ": " +
           current_.username;
}

int Accounts::bar_value(int account_value) const {
    if (!several() || run_ended_) {
        return account_value;
    }
    return static_cast<int>((index_ * 100 + account_value) / lines_.size());
}

void Accounts::record_outcome(bool skipped, bool workbook_failed,
                              const harvest::ChunkAnswers& answers) {
    AccountOutcome outcome;
    outcome.username = current_.username;
    outcome.complete = !skipped && !workbook_failed;
    // An account skipped before its harvest has every chunk of its families to fetch.
    const harvest::ChunkAnswers unstarted =
        answers.families().empty()
            ? harvest::ChunkAnswers(
                  harvest::choose_families(current_.module_name, current_.username,
                                           current_.from_date_str, current_.to_date_str),
                  harvest::get_date_chunks(current_.from_date_str, current_.to_date_str))
            : harvest::ChunkAnswers();
    const harvest::ChunkAnswers& harvest = answers.families().empty() ? unstarted : answers;
    outcome.families = family_summaries(harvest, current_.from_date_str, current_.to_date_str);
    for (std::size_t f = 0; f < outcome.families.size(); ++f) {
        if (!skipped && harvest.has_rows(f)) {
            outcome.families[f].file =
                (data_dir() / harvest::csv_file_name(outcome.families[f].family)).string();
        }
        if (!harvest.lacking(f).empty()) {
            outcome.complete = false;
        }
    }
    outcomes_.push_back(std::move(outcome));
}

std::vector<AccountOutcome> Accounts::outcomes_of_ended_run(
    const harvest::ChunkAnswers& answers) const {
    std::vector<AccountOutcome> outcomes = outcomes_;
    if (outcomes.size() < lines_.size()) {
        AccountOutcome current = outcome_without_harvest(
            lines_[outcomes.size()], settings::today_text(), AccountOutcome::Reach::interrupted);
        // Its harvest had begun: the chunks fetched so far count.
        if (!answers.families().empty()) {
            const FamilySummary dates = current.families.front();
            current.families = family_summaries(answers, dates.from, dates.to);
        }
        outcomes.push_back(std::move(current));
    }
    for (std::size_t i = outcomes.size(); i < lines_.size(); ++i) {
        outcomes.push_back(outcome_without_harvest(lines_[i], settings::today_text(),
                                                   AccountOutcome::Reach::not_reached));
    }
    return outcomes;
}

bool Accounts::all_complete() const {
    return std::all_of(outcomes_.begin(), outcomes_.end(),
                       [](const AccountOutcome& outcome) { return outcome.complete; });
}

void Accounts::write_run_summary(const std::vector<AccountOutcome>& outcomes) const {
    const fs::path summary = output_dir_ / "run_summary.csv";
    try {
        harvest::write_run_summary(summary, run_summary_rows(outcomes));
        spdlog::info("Run summary saved: {}", summary.string());
    } catch (const std::exception& error) {
        spdlog::error("Could not write the run summary {}: {}", summary.string(), error.what());
    }
}

}  // namespace flow
