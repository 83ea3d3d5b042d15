/*
 * Turns the scenario's list of row changes into typed values, checks them, and works out the
 * differences that a comparison of the portal's two answers should find. The reading step looks at
 * each JSON item by itself, so it can run while the rest of the scenario is still unread. The
 * check has to wait for the finished scenario, because it generates the rows that the changes
 * point at. The last step relies on that check: it uses row numbers as positions in the same
 * generated rows. A change without a user stands for all users throughout.
 */
#include "row_changes.h"

#include <algorithm>
#include <stdexcept>

#include "report_data.h"
#include "sim_date.h"

namespace portal_sim {

bool RowChange::applies(Family f, std::chrono::sys_days d, const std::string& u) const {
    // A change that names no user matches whatever name is passed, including the empty one used
    // when the scenario lists no users.
    return family == f && day == d && (!user || *user == u);
}

namespace {

RowChange::Kind kind_from(const std::string& name) {
    if (name == "status") {
        return RowChange::Kind::status;
    }
    if (name == "validity") {
        return RowChange::Kind::validity;
    }
    if (name == "gone") {
        return RowChange::Kind::gone;
    }
    // `new` is a C++ keyword, so the enumerator for this name is `added`.
    if (name == "new") {
        return RowChange::Kind::added;
    }
    throw std::invalid_argument("a row change is status, validity, gone or new, not " + name);
}

// Wrong combinations throw std::invalid_argument, while a missing required key or a value of the
// wrong JSON type throws the JSON library's own exception from at() or get().
RowChange one_change(const nlohmann::json& item) {
    if (!item.is_object()) {
        throw std::invalid_argument("a row change must be an object");
    }
    // Keys are checked before anything is read, so a misspelt optional key such as "usr" is an
    // error and does not silently widen the change to all users.
    for (const auto& [key, value] : item.items()) {
        if (key != "family" && key != "date" && key != "row" && key != "change" && key != "value" &&
            key != "user") {
            throw std::invalid_argument("unknown row_changes key: " + key);
        }
    }
    RowChange change;
    const auto family = family_from_name(item.at("family").get<std::string>());
    if (!family) {
        throw std::invalid_argument("unknown family: " + item.at("family").get<std::string>());
    }
    change.family = *family;
    const auto day = parse_sim_date(item.at("date").get<std::string>());
    if (!day) {
        throw std::invalid_argument("bad date: " + item.at("date").get<std::string>());
    }
    change.day = *day;
    change.kind = kind_from(item.at("change").get<std::string>());
    const bool added = change.kind == RowChange::Kind::added;
    // Equal flags are the two wrong cases: "new" with a row gives true == true, and "gone" without
    // one gives false == false.
    if (added == item.contains("row")) {
        throw std::invalid_argument(added ? "a new row takes no row number"
                                          : "a row change needs the row's number");
    }
    if (!added) {
        const auto& row = item.at("row");
        // Rows count from 1, so 0 is refused; 2.0 is refused too, since JSON holds it as a
        // floating-point number.
        if (!row.is_number_integer() || row.get<int>() < 1) {
            throw std::invalid_argument("a row number is a whole number from 1");
        }
        change.row = row.get<int>();
    }
    const bool valued =
        change.kind == RowChange::Kind::status || change.kind == RowChange::Kind::validity;
    // Here the flags must agree: status and validity need a value, gone and new must not have one.
    if (valued != item.contains("value")) {
        throw std::invalid_argument(valued ? "a status or validity change needs a value"
                                           : "only a status or validity change takes a value");
    }
    if (valued) {
        change.value = item.at("value").get<std::string>();
        // The value must already be in the cleaned form, because expected_changes compares it
        // directly with a cell's text. An inner tab fails as well, since cleaning turns it into a
        // blank. The empty test is separate because an empty value equals its own cleaned form.
        if (clean_cell_text(change.value).empty() ||
            clean_cell_text(change.value) != change.value) {
            throw std::invalid_argument("a changed value must be text without outer blanks");
        }
    }
    // Whether the user exists is left to check_row_changes, as "users" may not have been read yet.
    if (item.contains("user")) {
        change.user = item.at("user").get<std::string>();
    }
    return change;
}

// The users a change reaches: "" for the scenario's one user.
std::vector<std::string> users_of(const Scenario& scenario, const RowChange& change) {
    if (scenario.users.empty()) {
        return {""};
    }
    if (change.user) {
        return {*change.user};
    }
    std::vector<std::string> names;
    for (const User& user : scenario.users) {
        names.push_back(user.username);
    }
    return names;
}

}  // namespace

std::vector<RowChange> row_change_list(const nlohmann::json& list) {
    if (!list.is_array()) {
        throw std::invalid_argument("row_changes must be a list");
    }
    std::vector<RowChange> changes;
    for (const auto& item : list) {
        changes.push_back(one_change(item));
    }
    return changes;
}

void check_row_changes(const Scenario& scenario) {
    const auto& changes = scenario.row_changes;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const RowChange& change = changes[i];
        const std::string where = family_name(change.family) + " " + format_sim_date(change.day);
        // Both user checks come before any rows are generated, so a bad name is reported together
        // with the family and day of the change.
        if (change.user && scenario.users.empty()) {
            throw std::invalid_argument("row change on " + where +
                                        ": a user is named only with \"users\"");
        }
        if (change.user && scenario.find_user(*change.user) == nullptr) {
            throw std::invalid_argument("row change on " + where + ": unknown user " +
                                        *change.user);
        }
        // expected_changes takes a row's last cell as its status; without the status column that
        // cell would be another one.
        if (change.kind == RowChange::Kind::status && !scenario.status_column) {
            throw std::invalid_argument("row change on " + where +
                                        ": a status change needs \"status_column\": true");
        }
        // A new row has row 0 and points at no generated row, so several may be added to one day
        // without a clash.
        if (change.kind == RowChange::Kind::added) {
            continue;
        }
        // Users have their own seeds and so may have different row counts. If one user has 2 rows
        // that day and another 4, a change of row 3 that names no user is refused.
        for (const std::string& user : users_of(scenario, change)) {
            const auto rows = generated_rows(scenario, change.family, change.day, user);
            if (static_cast<std::size_t>(change.row) > rows.size()) {
                throw std::invalid_argument("row change on " + where + ": no row " +
                                            std::to_string(change.row) + " among its " +
                                            std::to_string(rows.size()));
            }
        }
        for (std::size_t j = 0; j < i; ++j) {
            const RowChange& earlier = changes[j];
            // Changes for two different users do not meet, but one without a user meets them all.
            const bool same_row = earlier.family == change.family && earlier.day == change.day &&
                                  earlier.row == change.row &&
                                  (!earlier.user || !change.user || *earlier.user == *change.user);
            const bool clash = earlier.kind == change.kind ||
                               earlier.kind == RowChange::Kind::gone ||
                               change.kind == RowChange::Kind::gone;
            if (same_row && clash) {
                throw std::invalid_argument("row change on " + where + ": row " +
                                            std::to_string(change.row) + " changed twice");
            }
        }
    }
}

std::vector<ExpectedChange> expected_changes(const Scenario& scenario, Family family,
                                             std::chrono::sys_days from, std::chrono::sys_days to,
                                             const std::string& user) {
    std::vector<ExpectedChange> lines;
    std::vector<ExpectedChange> gone;
    for (auto day = from; day <= to; day += std::chrono::days{1}) {
        const std::vector<Row> before = generated_rows(scenario, family, day, user);
        std::vector<const RowChange*> of_row(before.size() * 2, nullptr);  // validity, status
        std::vector<bool> gone_rows(before.size(), false);
        int added = 0;
        for (const RowChange& change : scenario.row_changes) {
            if (!change.applies(family, day, user)) {
                continue;
            }
            // For a new row this wraps round to a huge index, which the `added` case never uses.
            const auto at = static_cast<std::size_t>(change.row - 1);
            switch (change.kind) {
                case RowChange::Kind::added:
                    ++added;
                    break;
                case RowChange::Kind::gone:
                    gone_rows.at(at) = true;
                    break;
                // Each row has two neighbouring slots: row 3 gives at = 2, so its validity is in
                // slot 4 and its status in slot 5.
                case RowChange::Kind::validity:
                    of_row.at(at * 2) = &change;
                    break;
                case RowChange::Kind::status:
                    of_row.at(at * 2 + 1) = &change;
                    break;
            }
        }
        for (std::size_t r = 0; r < before.size(); ++r) {
            const std::string& ewb = before[r].front().text;
            if (gone_rows[r]) {
                gone.push_back({ewb, "gone", "", "", ""});
                continue;
            }
            // Validity stands before the last column, so this order gives header order. Without a
            // status change the second pointer is null and its column is not read.
            const std::pair<const RowChange*, std::size_t> cells[] = {
                {of_row[r * 2], kValidUptoColumn}, {of_row[r * 2 + 1], before[r].size() - 1}};
            for (const auto& [change, column] : cells) {
                // Replacing a text with the same text is no difference, so setting "Active" on an
                // active row gives no line.
                if (change != nullptr && before[r][column].text != change->value) {
                    lines.push_back({ewb, "changed",
                                     change->kind == RowChange::Kind::validity
                                         ? report_header(family)[kValidUptoColumn]
                                         : kStatusColumn,
                                     before[r][column].text, change->value});
                }
            }
        }
        const std::vector<Row> after = rows_for_date(scenario, family, day, user);
        // New rows come last in the day. With 4 generated, 1 gone and 2 added, `after` has 5 rows
        // and the loop starts at index 3. Their numbers must be read here, as a RowChange holds
        // none.
        for (auto row = after.end() - added; row != after.end(); ++row) {
            lines.push_back({row->front().text, "new", "", "", ""});
        }
    }
    // Gone rows are held back until all days are done, so they follow the lines of the whole range
    // and not of their own day.
    lines.insert(lines.end(), gone.begin(), gone.end());
    return lines;
}

}  // namespace portal_sim
