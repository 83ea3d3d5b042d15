/*
 * Turns the text of a run file into checked account lines. parse_run_file first gathers the lines
 * that hold an account, with their numbers in the file, because the stricter checks apply only
 * when there is more than one, and then parses them in order, comparing each with those accepted
 * before it. check_account_dates is a separate step on the result, with the current day given by
 * the caller. The first fault found ends the work with an exception.
 */
#include "settings/run_file.h"

#include <algorithm>
#include <string>

#include "harvest/output/date_text.h"
#include "platform/ascii_case.h"
#include "platform/text_trim.h"
#include "settings/account_folder.h"

namespace settings {

namespace {

constexpr std::size_t field_count = 5;

[[noreturn]] void fail(int line_number, const std::string& what) {
    throw RunFileError("login3.txt line " + std::to_string(line_number) + ": " + what);
}

bool is_comment_or_blank(std::string_view line) {
    const std::string content = std::string(platform::trim(line, platform::Spaces::ascii));
    return content.empty() || content.front() == '#';
}

void check_one_of_several(const AccountLine& account, std::string_view line,
                          const std::vector<AccountLine>& before) {
    // Counted on the raw line, since parse_run_line leaves missing fields empty and drops those
    // after the fifth: "a,b,c" gives 3, and a comma inside a password gives 6.
    const auto fields = static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1;
    if (fields != field_count) {
        fail(account.line_number,
             "expected 5 comma-separated fields, found " + std::to_string(fields));
    }
    const std::string& username = account.run_line.username();
    if (const auto problem = account_folder_problem(username)) {
        fail(account.line_number, "the user name cannot be a folder name: " + *problem);
    }
    // Windows folder names ignore letter case, so such accounts would share a folder.
    const std::string folded = platform::ascii_lower(username);
    for (const AccountLine& earlier : before) {
        if (platform::ascii_lower(earlier.run_line.username()) == folded) {
            fail(account.line_number,
                 "user " + username + " is already on line " + std::to_string(earlier.line_number));
        }
    }
}

}  // namespace

std::vector<AccountLine> parse_run_file(std::string_view text) {
    std::vector<std::string_view> lines;
    std::vector<int> numbers;
    int number = 0;
    // The <= lets an empty text, or the piece after a final newline, pass as one last blank line;
    // start then becomes size + 1 and ends the loop.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        ++number;
        const std::string_view line = text.substr(start, end - start);
        if (!is_comment_or_blank(line)) {
            lines.push_back(line);
            numbers.push_back(number);
        }
        start = end + 1;
    }
    if (lines.empty()) {
        throw RunFileError("File is empty");
    }
    std::vector<AccountLine> accounts;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        AccountLine account{parse_run_line(lines[i]), numbers[i]};
        // A lone account line may be short: "module,user" leaves the password and both dates
        // empty.
        if (lines.size() > 1) {
            check_one_of_several(account, lines[i], accounts);
        }
        accounts.push_back(std::move(account));
    }
    return accounts;
}

void check_account_dates(const std::vector<AccountLine>& accounts,
                         std::chrono::year_month_day today) {
    for (const AccountLine& account : accounts) {
        std::chrono::year_month_day dates[2] = {today, today};
        int i = 0;
        for (const std::string& date : {account.run_line.from_date(), account.run_line.to_date()}) {
            if (!date.empty()) {
                const auto parsed = harvest::parse_date_text(date);
                if (!parsed) {
                    fail(account.line_number, "dates must be real DD/MM/YYYY dates");
                }
                dates[i] = *parsed;
            }
            ++i;
        }
        // An empty date counts as today, so an empty first date with a last date of yesterday
        // fails here.
        if (dates[0] > dates[1]) {
            fail(account.line_number, "the first date is after the last date");
        }
    }
}

}  // namespace settings
