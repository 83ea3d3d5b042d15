#pragma once

#include <string>
#include <vector>

#include "harvest/chunk_answers.h"
#include "harvest/output/run_summary.h"
#include "settings/run_line.h"

namespace flow {

// One family of one account as the run summary lists it.
struct FamilySummary {
    std::string family, from, to;
    std::size_t chunks_fetched = 0, chunks_failed = 0, rows = 0;
    std::string file;  // the CSV file written; empty when none was
};

// How one account of a run ended.
struct AccountOutcome {
    // The run ended early: in this account's turn, or before it.
    enum class Reach { ended, interrupted, not_reached };
    std::string username;
    bool complete = false;  // every chunk of every family fetched
    Reach reach = Reach::ended;
    std::vector<FamilySummary> families;
};

// The window's last status of a run of several accounts.
std::string end_of_run_status(const std::vector<AccountOutcome>& outcomes);

// Each family of `answers` with its chunks and rows counted; no file named yet.
std::vector<FamilySummary> family_summaries(const harvest::ChunkAnswers& answers,
                                            const std::string& from, const std::string& to);

// An account the run ended in before its harvest began, or never reached: every chunk of its
// families is lacking. `today` stands for an empty date.
AccountOutcome outcome_without_harvest(const settings::RunLine& record, const std::string& today,
                                       AccountOutcome::Reach reach);

// One line per account and family. The file of an account the run ended in, or never reached,
// reads "interrupted" or "not reached".
std::vector<harvest::RunSummaryRow> run_summary_rows(const std::vector<AccountOutcome>& outcomes);

}  // namespace flow
