#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace portal_sim {

enum class Family { outward, inward, others };

// The report page id of each family, as the menu links carry it.
int family_page_id(Family family);
std::optional<Family> family_from_page_id(int id);
std::optional<Family> family_from_name(const std::string& name);
std::string family_name(Family family);

enum class TwoFactor { none, mandatory, sms };

// A date range, optionally tied to one family (no family: every family).
struct RangeRule {
    std::optional<Family> family;
    std::chrono::sys_days from{};
    std::chrono::sys_days to{};

    bool matches(Family f, std::chrono::sys_days a, std::chrono::sys_days b) const;
};

// A rule that holds for the first `times` matching requests.
struct CountedRangeRule {
    RangeRule range;
    int times = 1;
};

// A Go of one range that is answered after its own delay.
struct SlowGoRule {
    RangeRule range;
    int delay_ms = 0;
};

struct DateRule {
    std::optional<Family> family;
    std::chrono::sys_days day{};
};

// A column the portal shows in a family's report from a day on: in every report whose range
// reaches that day, inserted after the column named `after` (none: first); rows of earlier
// days have it empty.
struct ExtraColumn {
    std::optional<Family> family;  // none: every family
    std::string name;
    std::optional<std::string> after;
    std::chrono::sys_days from{};

    bool applies(Family f, std::chrono::sys_days range_end) const;
};

// One of several accepted logins, each with its own OTP and rows.
struct User {
    std::string username;
    std::string password;
    std::optional<std::string> otp;  // the same OTP at every login; none: a fresh one each time
    std::uint64_t seed = 0;          // of the user's rows
    bool reject_first_otp = false;   // the user's first OTP submission is refused
};

// A change of the portal's rows since an earlier run: a generated row of one family and day
// (counted from 1, in the day's order) gets another status or validity, or is gone; or the day
// gets a new row after its generated ones.
struct RowChange {
    enum class Kind { status, validity, gone, added };
    Family family = Family::outward;
    std::chrono::sys_days day{};
    int row = 0;  // 1-based; 0 for a new row
    Kind kind = Kind::status;
    std::string value;                // the new status or "Valid Upto" text
    std::optional<std::string> user;  // none: every user

    bool applies(Family f, std::chrono::sys_days d, const std::string& u) const;
};

// The rows' seed of a user the scenario gives none: fixed arithmetic on the name.
std::uint64_t seed_from_name(const std::string& username);

struct Scenario {
    std::uint64_t seed = 1;
    std::string username = "demo-user";
    std::string password = "demo-pass";
    bool otp = true;
    bool reject_first_otp = false;
    TwoFactor two_factor = TwoFactor::none;
    int rows_min = 1;
    int rows_max = 4;
    std::vector<DateRule> empty_dates;
    std::vector<RangeRule> header_only_ranges;
    std::vector<CountedRangeRule> range_alert_once;
    std::vector<RangeRule> export_never;
    std::vector<CountedRangeRule> export_fails;
    int download_delay_ms = 0;
    bool singular_others_menu = false;
    bool hidden_reports_decoy = false;
    bool no_reports_menu = false;
    bool echo_login = false;
    int go_delay_ms = 0;
    std::vector<SlowGoRule> slow_go;
    bool update_panel = false;
    int export_delay_ms = 0;
    // The session that made the n-th Go (counted over the whole server, from 1) ends right
    // after that Go is answered, as the portal ends sessions on its own.
    std::vector<int> end_session_after_go;
    std::vector<ExtraColumn> extra_columns;  // applied in this order
    // When not empty, the accepted logins instead of username, password and seed.
    std::vector<User> users;
    // Every report has a last column "Status", "Active" unless a row change says otherwise.
    bool status_column = false;
    std::vector<RowChange> row_changes;  // in list order; new rows of a day in this order

    // The listed user of that name, or none.
    const User* find_user(const std::string& username) const;
    // Whether these credentials log in.
    bool accepts(const std::string& username, const std::string& password) const;
    // The seed of a user's rows: `seed` without `users`, else the listed user's own; throws
    // std::invalid_argument for a user the scenario does not know.
    std::uint64_t rows_seed(const std::string& username) const;
    bool is_empty_date(Family family, std::chrono::sys_days day) const;
    // The delay before a Go of this range is answered: the first matching slow_go rule's,
    // else go_delay_ms.
    int go_delay_for(Family family, std::chrono::sys_days from, std::chrono::sys_days to) const;
};

// Reads the scenario file's keys over `base`; unknown keys and bad values throw.
Scenario scenario_from_json(const nlohmann::json& doc, Scenario base = {});

}  // namespace portal_sim
