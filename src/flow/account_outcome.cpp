/*
 * Turns the answers of a run's accounts into what is told at its end: a status line and the rows
 * of the run summary. Answers are first counted per family into FamilySummary entries, which an
 * AccountOutcome carries until run_summary_rows flattens them. An account without a harvest takes
 * the same path with a fresh set of answers, so its families are listed as well.
 */
#include "flow/account_outcome.h"

#include <algorithm>
#include <exception>

#include "harvest/families.h"

namespace flow {

std::string end_of_run_status(const std::vector<AccountOutcome>& outcomes) {
    const auto complete = static_cast<std::size_t>(std::count_if(
        outcomes.begin(), outcomes.end(), [](const AccountOutcome& o) { return o.complete; }));
    // An empty list lands here too, as 0 equals 0. With three accounts of which only "b" is
    // incomplete, the text below reads "Done: 2 of 3 accounts complete; with errors: b. See the
    // log."
    if (complete == outcomes.size()) {
        return "Done: " + std::to_string(complete) + " accounts complete";
    }
    std::string failed;
    for (const auto& outcome : outcomes) {
        if (!outcome.complete) {
            failed += (failed.empty() ? "" : ", ") + outcome.username;
        }
    }
    return "Done: " + std::to_string(complete) + " of " + std::to_string(outcomes.size()) +
           " accounts complete; with errors: " + failed + ". See the log.";
}

std::vector<FamilySummary> family_summaries(const harvest::ChunkAnswers& answers,
                                            const std::string& from, const std::string& to) {
    std::vector<FamilySummary> families;
    for (std::size_t f = 0; f < answers.families().size(); ++f) {
        FamilySummary family;
        family.family = answers.families()[f];
        family.from = from;
        family.to = to;
        for (std::size_t c = 0; c < answers.chunks().size(); ++c) {
            // Whatever is not fetched counts as failed, even a chunk never asked for, so the two
            // counts add up to the number of chunks.
            const bool fetched = answers.state({f, c}) == harvest::ChunkAnswers::State::fetched;
            ++(fetched ? family.chunks_fetched : family.chunks_failed);
        }
        for (const harvest::TableRows* part : answers.row_parts(f)) {
            family.rows += part->size();
        }
        families.push_back(std::move(family));
    }
    return families;
}

AccountOutcome outcome_without_harvest(const settings::RunLine& record, const std::string& today,
                                       AccountOutcome::Reach reach) {
    const std::string from = record.from_date().empty() ? today : record.from_date();
    const std::string to = record.to_date().empty() ? today : record.to_date();
    std::vector<harvest::DateChunk> chunks;
    // Dates that cannot be split leave `chunks` empty: the families are still listed, with 0
    // fetched and 0 failed.
    try {
        chunks = harvest::get_date_chunks(from, to);
    } catch (const std::exception&) {
        // Dates the run file's check let through are real; none to count otherwise.
    }
    // `complete` keeps its default of false, so end_of_run_status names this account among those
    // with errors.
    AccountOutcome outcome;
    outcome.username = record.username();
    outcome.reach = reach;
    outcome.families = family_summaries(
        harvest::ChunkAnswers(
            harvest::choose_families(record.module_name(), record.username(), from, to),
            std::move(chunks)),
        from, to);
    return outcome;
}

std::vector<harvest::RunSummaryRow> run_summary_rows(const std::vector<AccountOutcome>& outcomes) {
    std::vector<harvest::RunSummaryRow> rows;
    for (const auto& outcome : outcomes) {
        for (const auto& family : outcome.families) {
            std::string file = family.file;
            // The word replaces even the name of a file already written. An account without
            // families gives no row.
            if (outcome.reach == AccountOutcome::Reach::interrupted) {
                file = "interrupted";
            } else if (outcome.reach == AccountOutcome::Reach::not_reached) {
                file = "not reached";
            }
            // Filled by position: the two dates, or two of the counts, could be swapped and still
            // compile.
            rows.push_back({outcome.username, family.family, family.from, family.to,
                            family.chunks_fetched, family.chunks_failed, family.rows, file});
        }
    }
    return rows;
}

}  // namespace flow
