/*
 * Builds a scenario from JSON laid over a base, and answers the questions the simulator asks of
 * it: which rules match a request, who may log in, and which seed a user's rows get. Each
 * top-level key goes to a small reader that returns a finished value or throws, so a bad file
 * gives no half-read scenario. Rules that depend on several keys are checked after the last key,
 * since keys may come in any order. In the matching functions, a rule without a family holds for
 * all of them. Once users are listed, they replace the single username, password and seed.
 */
#include "scenario.h"

#include <algorithm>
#include <stdexcept>

#include "report_data.h"
#include "row_changes.h"
#include "sim_date.h"

namespace portal_sim {

// The ids do not follow the order of the enum, so they can't be computed from it. The 0 at the end
// is reached only by a value outside the enum, and no family has that id.
int family_page_id(Family family) {
    switch (family) {
        case Family::outward:
            return 3;
        case Family::inward:
            return 1;
        case Family::others:
            return 2;
    }
    return 0;
}

// Inverts family_page_id by trying each family, so the two can't disagree. A family added to the
// enum must be added to this list as well, or its id is not found.
std::optional<Family> family_from_page_id(int id) {
    for (Family f : {Family::outward, Family::inward, Family::others}) {
        if (family_page_id(f) == id) {
            return f;
        }
    }
    return std::nullopt;
}

std::optional<Family> family_from_name(const std::string& name) {
    for (Family f : {Family::outward, Family::inward, Family::others}) {
        if (family_name(f) == name) {
            return f;
        }
    }
    return std::nullopt;
}

// These are also the names accepted in the scenario file, because family_from_name compares
// against them; changing one changes the file format.
std::string family_name(Family family) {
    switch (family) {
        case Family::outward:
            return "outward";
        case Family::inward:
            return "inward";
        case Family::others:
            return "others";
    }
    return {};
}

// Only the end of the range counts. For a column from 10 May, a report for 1 to 10 May has it and
// one for 1 to 9 May does not.
bool ExtraColumn::applies(Family f, std::chrono::sys_days range_end) const {
    return (!family || *family == f) && range_end >= from;
}

// Both ends must be equal; overlap is not enough. A rule for 1 to 5 May does not match a request
// for 1 to 4 May.
bool RangeRule::matches(Family f, std::chrono::sys_days a, std::chrono::sys_days b) const {
    return (!family || *family == f) && from == a && to == b;
}

bool Scenario::is_empty_date(Family family, std::chrono::sys_days day) const {
    return std::any_of(empty_dates.begin(), empty_dates.end(), [&](const DateRule& r) {
        return (!r.family || *r.family == family) && r.day == day;
    });
}

// The rows of users without a seed of their own hang on this arithmetic, so changing a constant
// changes their rows. Reading bytes as unsigned char gives the same result whether or not plain
// char is signed, and the multiplication wraps modulo 2 to the 64th, which is well defined for
// unsigned types.
std::uint64_t seed_from_name(const std::string& username) {
    std::uint64_t hash = 1469598103934665603ULL;  // FNV-1a
    for (unsigned char c : username) {
        hash = (hash ^ c) * 1099511628211ULL;
    }
    return hash;
}

// The pointer leads into `users`, so it must not be kept across a change of that list. An unknown
// name gives null.
const User* Scenario::find_user(const std::string& name) const {
    const auto it =
        std::find_if(users.begin(), users.end(), [&](const User& u) { return u.username == name; });
    return it == users.end() ? nullptr : &*it;
}

bool Scenario::accepts(const std::string& name, const std::string& typed_password) const {
    // With a list of users, the single login no longer works unless it is listed too.
    if (users.empty()) {
        return name == username && typed_password == password;
    }
    const User* user = find_user(name);
    return user != nullptr && user->password == typed_password;
}

// Without listed users the name is ignored, so an empty one will do. With them, an unknown name
// throws, so that no rows are made up for a user who does not exist.
std::uint64_t Scenario::rows_seed(const std::string& name) const {
    if (users.empty()) {
        return seed;
    }
    const User* user = find_user(name);
    if (user == nullptr) {
        throw std::invalid_argument("unknown user: " + name);
    }
    return user->seed;
}

int Scenario::go_delay_for(Family family, std::chrono::sys_days from,
                           std::chrono::sys_days to) const {
    // The first match in list order wins, so a narrow rule must stand before a general one for the
    // same dates. A matching rule with a delay of 0 also overrides a longer go_delay_ms.
    const auto rule = std::find_if(slow_go.begin(), slow_go.end(), [&](const SlowGoRule& r) {
        return r.range.matches(family, from, to);
    });
    return rule == slow_go.end() ? go_delay_ms : rule->delay_ms;
}

namespace {

// The key serves only the error message, which lets several settings share this check. Zero is
// allowed and means no delay.
int delay_value(const nlohmann::json& value, const std::string& key) {
    const int ms = value.get<int>();
    if (ms < 0) {
        throw std::invalid_argument(key + " must not be negative");
    }
    return ms;
}

std::chrono::sys_days date_field(const nlohmann::json& obj, const char* key) {
    const auto text = obj.at(key).get<std::string>();
    const auto day = parse_sim_date(text);
    if (!day) {
        throw std::invalid_argument(std::string("bad date for '") + key + "': " + text);
    }
    return *day;
}

// A missing family means all families, so an unknown name must throw: returning none for it would
// spread the rule to every report.
std::optional<Family> family_field(const nlohmann::json& obj) {
    if (!obj.contains("family")) {
        return std::nullopt;
    }
    const auto name = obj.at("family").get<std::string>();
    const auto family = family_from_name(name);
    if (!family) {
        throw std::invalid_argument("unknown family: " + name);
    }
    return family;
}

std::vector<RangeRule> range_rules(const nlohmann::json& list) {
    std::vector<RangeRule> rules;
    for (const auto& item : list) {
        rules.push_back({family_field(item), date_field(item, "from"), date_field(item, "to")});
    }
    return rules;
}

std::vector<CountedRangeRule> counted_range_rules(const nlohmann::json& list) {
    std::vector<CountedRangeRule> rules;
    for (const auto& item : list) {
        // Left out, `times` is 1. Zero is refused, as such a rule would never hold.
        const int times = item.value("times", 1);
        if (times < 1) {
            throw std::invalid_argument("times must be at least 1");
        }
        rules.push_back(
            {{family_field(item), date_field(item, "from"), date_field(item, "to")}, times});
    }
    return rules;
}

std::vector<SlowGoRule> slow_go_rules(const nlohmann::json& list) {
    if (!list.is_array()) {
        throw std::invalid_argument("slow_go must be a list");
    }
    std::vector<SlowGoRule> rules;
    for (const auto& item : list) {
        if (!item.is_object()) {
            throw std::invalid_argument("a slow_go rule must be an object");
        }
        for (const auto& [key, value] : item.items()) {
            if (key != "family" && key != "from" && key != "to" && key != "delay_ms") {
                throw std::invalid_argument("unknown slow_go key: " + key);
            }
        }
        // at() makes the delay required here, so a rule can't quietly fall back to no delay.
        rules.push_back({{family_field(item), date_field(item, "from"), date_field(item, "to")},
                         delay_value(item.at("delay_ms"), "delay_ms")});
    }
    return rules;
}

// Each column's `after` must name a column of the report, or an extra column listed before it.
std::vector<ExtraColumn> extra_column_list(const nlohmann::json& list) {
    if (!list.is_array()) {
        throw std::invalid_argument("extra_columns must be a list");
    }
    std::vector<ExtraColumn> columns;
    for (const auto& item : list) {
        if (!item.is_object()) {
            throw std::invalid_argument("an extra column must be an object");
        }
        for (const auto& [key, value] : item.items()) {
            if (key != "family" && key != "name" && key != "after" && key != "from") {
                throw std::invalid_argument("unknown extra_columns key: " + key);
            }
        }
        ExtraColumn column{family_field(item), item.at("name").get<std::string>(), std::nullopt,
                           date_field(item, "from")};
        if (column.name.empty()) {
            throw std::invalid_argument("an extra column needs a name");
        }
        // An "after" of null means the same as leaving it out: the column goes first.
        if (item.contains("after") && !item.at("after").is_null()) {
            column.after = item.at("after").get<std::string>();
        }
        // The anchor is checked in each family the column covers, because their headers may
        // differ. If A is for outward only, a column B for all families placed after A is refused:
        // the inward report has no A.
        for (const Family family : {Family::outward, Family::inward, Family::others}) {
            if (!column.after || (column.family && *column.family != family)) {
                continue;
            }
            std::vector<std::string> names = report_header(family);
            // Columns are applied in list order, so only those already read can serve as an
            // anchor. A column can't name itself either, as it joins the list after this check.
            for (const ExtraColumn& earlier : columns) {
                if (!earlier.family || *earlier.family == family) {
                    names.push_back(earlier.name);
                }
            }
            if (std::find(names.begin(), names.end(), *column.after) == names.end()) {
                throw std::invalid_argument("extra column " + column.name + ": no column " +
                                            *column.after + " in the " + family_name(family) +
                                            " report");
            }
        }
        columns.push_back(std::move(column));
    }
    return columns;
}

std::vector<DateRule> date_rules(const nlohmann::json& list) {
    std::vector<DateRule> rules;
    for (const auto& item : list) {
        // A plain string is the short form and empties the day for all families; an object has a
        // "date" and may name one family.
        if (item.is_string()) {
            const auto day = parse_sim_date(item.get<std::string>());
            if (!day) {
                throw std::invalid_argument("bad date: " + item.get<std::string>());
            }
            rules.push_back({std::nullopt, *day});
        } else {
            rules.push_back({family_field(item), date_field(item, "date")});
        }
    }
    return rules;
}

std::vector<User> user_list(const nlohmann::json& list) {
    if (!list.is_array() || list.empty()) {
        throw std::invalid_argument("users must be a list of at least one user");
    }
    std::vector<User> users;
    for (const auto& item : list) {
        if (!item.is_object()) {
            throw std::invalid_argument("a user must be an object");
        }
        User user;
        for (const auto& [key, value] : item.items()) {
            if (key == "username") {
                user.username = value.get<std::string>();
            } else if (key == "password") {
                user.password = value.get<std::string>();
            } else if (key == "otp") {
                user.otp = value.get<std::string>();
            } else if (key == "seed") {
                // Refuses negative numbers and fractions before get() could convert them into some
                // other seed.
                if (!value.is_number_unsigned()) {
                    throw std::invalid_argument("a user's seed must be a whole number >= 0");
                }
                user.seed = value.get<std::uint64_t>();
            } else if (key == "reject_first_otp") {
                user.reject_first_otp = value.get<bool>();
            } else {
                throw std::invalid_argument("unknown user key: " + key);
            }
        }
        // The password key must be present, but its text may be empty; the username may not.
        if (user.username.empty() || !item.contains("password")) {
            throw std::invalid_argument("a user needs a username and a password");
        }
        // To get a fresh OTP at each login the key is left out, not set to an empty text.
        if (user.otp && user.otp->empty()) {
            throw std::invalid_argument("a user's otp must not be empty");
        }
        // This waits until all keys are read, because the username is needed. The test looks at
        // the JSON and not at the field, since 0 is a valid seed and can't stand for "not given".
        if (!item.contains("seed")) {
            user.seed = seed_from_name(user.username);
        }
        // find_user stops at the first match, so a second entry with the same name could never be
        // reached.
        for (const User& earlier : users) {
            if (earlier.username == user.username) {
                throw std::invalid_argument("user listed twice: " + user.username);
            }
        }
        users.push_back(std::move(user));
    }
    return users;
}

std::vector<int> go_counts(const nlohmann::json& list) {
    if (!list.is_array()) {
        throw std::invalid_argument("end_session_after_go must be a list of Go counts");
    }
    std::vector<int> counts;
    for (const auto& item : list) {
        // Gos are counted from 1, so a count of 0 could never come up.
        if (!item.is_number_integer() || item.get<int>() < 1) {
            throw std::invalid_argument("a Go count must be a whole number >= 1");
        }
        counts.push_back(item.get<int>());
    }
    return counts;
}

TwoFactor two_factor_from(const std::string& name) {
    if (name == "none") {
        return TwoFactor::none;
    }
    if (name == "mandatory") {
        return TwoFactor::mandatory;
    }
    if (name == "sms") {
        return TwoFactor::sms;
    }
    throw std::invalid_argument("two_factor must be none, mandatory or sms: " + name);
}

}  // namespace

// The base is taken by value, so the caller's copy stays as it was and keys not in the file keep
// the base's settings. A list in the file replaces the base's list as a whole; nothing is appended
// to it.
Scenario scenario_from_json(const nlohmann::json& doc, Scenario s) {
    for (const auto& [key, value] : doc.items()) {
        if (key == "seed") {
            s.seed = value.get<std::uint64_t>();
        } else if (key == "username") {
            s.username = value.get<std::string>();
        } else if (key == "password") {
            s.password = value.get<std::string>();
        } else if (key == "otp") {
            s.otp = value.get<bool>();
        } else if (key == "reject_first_otp") {
            s.reject_first_otp = value.get<bool>();
        } else if (key == "two_factor") {
            s.two_factor = two_factor_from(value.get<std::string>());
        } else if (key == "rows_min") {
            s.rows_min = value.get<int>();
        } else if (key == "rows_max") {
            s.rows_max = value.get<int>();
        } else if (key == "empty_dates") {
            s.empty_dates = date_rules(value);
        } else if (key == "header_only_ranges") {
            s.header_only_ranges = range_rules(value);
        } else if (key == "range_alert_once") {
            s.range_alert_once = counted_range_rules(value);
        } else if (key == "export_never") {
            s.export_never = range_rules(value);
        } else if (key == "export_fails") {
            s.export_fails = counted_range_rules(value);
        } else if (key == "download_delay_ms") {
            s.download_delay_ms = value.get<int>();
        } else if (key == "singular_others_menu") {
            s.singular_others_menu = value.get<bool>();
        } else if (key == "hidden_reports_decoy") {
            s.hidden_reports_decoy = value.get<bool>();
        } else if (key == "no_reports_menu") {
            s.no_reports_menu = value.get<bool>();
        } else if (key == "echo_login") {
            s.echo_login = value.get<bool>();
        } else if (key == "go_delay_ms") {
            s.go_delay_ms = delay_value(value, key);
        } else if (key == "slow_go") {
            s.slow_go = slow_go_rules(value);
        } else if (key == "update_panel") {
            s.update_panel = value.get<bool>();
        } else if (key == "export_delay_ms") {
            s.export_delay_ms = delay_value(value, key);
        } else if (key == "end_session_after_go") {
            s.end_session_after_go = go_counts(value);
        } else if (key == "extra_columns") {
            // Extra columns can be checked in full at once, as their anchors depend on the fixed
            // headers and on this list alone. Row changes get only their form checked in the loop.
            s.extra_columns = extra_column_list(value);
        } else if (key == "users") {
            s.users = user_list(value);
        } else if (key == "status_column") {
            s.status_column = value.get<bool>();
        } else if (key == "row_changes") {
            s.row_changes = row_change_list(value);
        } else {
            throw std::invalid_argument("unknown scenario key: " + key);
        }
    }
    // Checked after the loop because the file may set just one of the two: rows_min 5 alone fails
    // against the default rows_max of 4. It also has to come before the row changes are checked,
    // since that step generates rows from these counts. Changes inherited from the base are
    // checked again there, as a new seed may give a day fewer rows.
    if (s.rows_min < 0 || s.rows_max < s.rows_min) {
        throw std::invalid_argument("rows_min and rows_max must satisfy 0 <= min <= max");
    }
    // Rows depend on the seed, the row counts and the users, whichever order they come in.
    check_row_changes(s);
    return s;
}

}  // namespace portal_sim
