/*
 * Builds the closing status of a run: a plain count when every account is complete, otherwise the
 * count and the other usernames in run order.
 */
#include "app/account_outcome.h"

#include <algorithm>

namespace app {

std::string end_of_run_status(const std::vector<AccountOutcome>& outcomes) {
    const auto complete = static_cast<std::size_t>(std::count_if(
        outcomes.begin(), outcomes.end(), [](const AccountOutcome& o) { return o.complete; }));
    // An empty list also ends here, as "Done: 0 accounts complete".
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

}  // namespace app
