#pragma once

#include <string>
#include <vector>

namespace app {

// One family of one account as the run summary lists it.
struct FamilySummary {
    std::string family, from, to;
    std::size_t chunks_fetched = 0, chunks_failed = 0, rows = 0;
    std::string file;  // the CSV file written; empty when none was
};

// How one account of a run ended.
struct AccountOutcome {
    std::string username;
    bool complete = false;  // every chunk of every family fetched
    std::vector<FamilySummary> families;
};

// The window's last status of a run of several accounts.
std::string end_of_run_status(const std::vector<AccountOutcome>& outcomes);

}  // namespace app
