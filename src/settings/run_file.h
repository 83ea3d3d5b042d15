#pragma once

#include <chrono>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "settings/run_line.h"

namespace settings {

// A run file that cannot be used; the text names the line at fault ("login3.txt line 3: ...").
class RunFileError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct AccountLine {
    RunLine run_line;
    int line_number;  // 1-based, counting every line of the file
};

// The account lines of the run file in file order. Blank lines and lines whose first
// non-blank character is '#' are skipped. One account line is read as parse_run_line
// reads it. With several, each must have exactly five fields and a user name that can be a
// folder name, and no two may share a user name in any letter case.
// Throws RunFileError: "File is empty" when no account line is left, otherwise naming the line.
std::vector<AccountLine> parse_run_file(std::string_view text);

// Throws RunFileError naming the first line whose first or last date is neither empty
// (`today`) nor a real DD/MM/YYYY date, or whose first date is after its last.
void check_account_dates(const std::vector<AccountLine>& accounts,
                         std::chrono::year_month_day today);

}  // namespace settings
