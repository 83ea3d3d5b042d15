#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scenario.h"

namespace portal_sim {

// Reads the scenario's "row_changes" list; unknown keys and bad values throw.
std::vector<RowChange> row_change_list(const nlohmann::json& list);

// Checks the changes against the scenario's generated rows, once every key is read: each row
// exists for each user it applies to, a status change has a status column, and no row is
// changed twice the same way or both changed and gone. Throws std::invalid_argument.
void check_row_changes(const Scenario& scenario);

// One line a reader comparing the rows without changes to the rows with them should find:
// change "new", "changed" (with the column and both texts) or "gone".
struct ExpectedChange {
    std::string ewb_no;
    std::string change;
    std::string column;
    std::string before;
    std::string after;
};

// The changes of one family's range and user, from the rows without the scenario's row changes
// to the rows with them: the new rows' lines in the new answer's order (a changed row's columns
// in header order), then the gone rows in the earlier answer's order.
std::vector<ExpectedChange> expected_changes(const Scenario& scenario, Family family,
                                             std::chrono::sys_days from, std::chrono::sys_days to,
                                             const std::string& user = {});

}  // namespace portal_sim
