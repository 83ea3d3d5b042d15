/*
 * Checks how the text of a run file becomes a list of accounts, and which error a faulty text
 * gives. The parameterized cases call parse_run_file alone and compare each account's line number
 * and five fields. The error cases go through error_of, which passes the parsed accounts on to
 * check_account_dates with a fixed day, so one table covers the faults of both steps.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "settings/run_file.h"

namespace {

using Fields = std::array<std::string, 5>;

// The line number counts from 1 and includes blank and comment lines, so that it matches what an
// editor shows for the file.
struct Account {
    int line_number;
    Fields fields;
};

struct FileCase {
    const char* name;
    std::string content;
    std::vector<Account> accounts;
};

// GoogleTest finds this function by the type of its argument and then prints the case's name where
// it would otherwise dump the bytes of the struct.
void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

class RunFileTest : public testing::TestWithParam<FileCase> {};

TEST_P(RunFileTest, ReadsTheAccountLinesInFileOrder) {
    const FileCase& c = GetParam();
    const std::vector<settings::AccountLine> accounts = settings::parse_run_file(c.content);
    // A fatal check, because the loop below indexes both lists with the same counter.
    ASSERT_EQ(accounts.size(), c.accounts.size());
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        EXPECT_EQ(accounts[i].line_number, c.accounts[i].line_number) << "account " << i;
        EXPECT_EQ(accounts[i].run_line.fields, c.accounts[i].fields) << "account " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunFileTest,
    testing::Values(
        FileCase{"one_line_as_today",
                 "outward,user1,secret,01/03/2024,05/03/2024\n",
                 {{1, {"outward", "user1", "secret", "01/03/2024", "05/03/2024"}}}},
        FileCase{"one_line_is_lenient_about_missing_fields", "outward", {{1, {"outward"}}}},
        FileCase{"one_line_ignores_fields_after_the_fifth",
                 "inward,u,p,01/01/2024,02/01/2024,extra",
                 {{1, {"inward", "u", "p", "01/01/2024", "02/01/2024"}}}},
        FileCase{"one_line_among_comments_and_blanks",
                 "# accounts\n\n   \t\n  # indented comment\r\n others , u ,p,,\n\n",
                 {{5, {"others", "u", "p", "", ""}}}},
        FileCase{"one_line_may_be_a_user_name_no_folder_takes",
                 "outward,a/b,p,,",
                 {{1, {"outward", "a/b", "p", "", ""}}}},
        FileCase{"several_lines_in_file_order",
                 "outward,GSTUSER01,p1,01/04/2024,05/04/2024\r\n"
                 "# the branch in Pune\r\n"
                 "\r\n"
                 "all,GSTUSER02,,1/4/2024,\r\n",
                 {{1, {"outward", "GSTUSER01", "p1", "01/04/2024", "05/04/2024"}},
                  {4, {"all", "GSTUSER02", "", "1/4/2024", ""}}}},
        FileCase{"hash_inside_a_line_is_no_comment",
                 "outward,u#1,p#,,\ninward,u2,#p,,",
                 {{1, {"outward", "u#1", "p#", "", ""}}, {2, {"inward", "u2", "#p", "", ""}}}},
        FileCase{"last_line_without_line_break",
                 "outward,u1,p,,\ninward,u2,p,,",
                 {{1, {"outward", "u1", "p", "", ""}}, {2, {"inward", "u2", "p", "", ""}}}}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// Returns the message of the RunFileError, or "no error" when both steps pass. An exception of
// another type is not caught here and fails the test.
std::string error_of(const std::string& content) {
    try {
        // Empty dates stand for this day.
        using namespace std::chrono;
        settings::check_account_dates(settings::parse_run_file(content), 2024y / June / 15d);
    } catch (const settings::RunFileError& e) {
        return e.what();
    }
    return "no error";
}

TEST(RunFileErrors, NameTheLineAtFault) {
    struct Case {
        std::string content;
        std::string error;
    };
    const Case cases[] = {
        {"", "File is empty"},
        {" \n\t\r\n", "File is empty"},
        {"# only a comment\n\n#another", "File is empty"},
        {"outward,u1,p,,\n\ninward,u2,p,01/04/2024\n",
         "login3.txt line 3: expected 5 comma-separated fields, found 4"},
        {"outward,u1,p,,,\ninward,u2,p,,\n",
         "login3.txt line 1: expected 5 comma-separated fields, found 6"},
        {"outward\ninward,u2,p,,", "login3.txt line 1: expected 5 comma-separated fields, found 1"},
        {"outward,u1,p,,\ninward,,p,,",
         "login3.txt line 2: the user name cannot be a folder name: it is empty"},
        {"outward,u1,p,,\ninward,a/b,p,,",
         "login3.txt line 2: the user name cannot be a folder name: it holds a path separator"},
        {"outward,GSTUSER01,p,,\n#\ninward,u2,p,,\nothers,gstuser01,q,,",
         "login3.txt line 4: user gstuser01 is already on line 1"},
        {"outward,u1,p,,\ninward,u2,p,31/04/2024,",
         "login3.txt line 2: dates must be real DD/MM/YYYY dates"},
        {"outward,u1,p,01/04/2024,2024-04-05\ninward,u2,p,,",
         "login3.txt line 1: dates must be real DD/MM/YYYY dates"},
        {"outward,u1,p,29/02/2023,\ninward,u2,p,,",
         "login3.txt line 1: dates must be real DD/MM/YYYY dates"},
        // Empty dates stand for today; a leap day is real.
        {"outward,u1,p,,\ninward,u2,p,29/02/2024,1/3/2024", "no error"},
        {"outward,u1,p,05/04/2024,01/04/2024\ninward,u2,p,,",
         "login3.txt line 1: the first date is after the last date"},
        {"outward,u1,p,,\ninward,u2,p,,01/06/2024",
         "login3.txt line 2: the first date is after the last date"},
        {"outward,u1,p,16/06/2024,\ninward,u2,p,,",
         "login3.txt line 1: the first date is after the last date"},
        {"outward,u1,p,15/06/2024,\ninward,u2,p,01/06/2024,\nothers,u3,p,,15/06/2024", "no error"},
        // One account line keeps its dates for the flow's own check.
        {"outward,u1,p,31/04/2024,", "login3.txt line 1: dates must be real DD/MM/YYYY dates"},
    };
    for (const Case& c : cases) {
        // The content is printed with its line breaks escaped, which keeps a failing case readable
        // on one line.
        SCOPED_TRACE(testing::PrintToString(c.content));
        EXPECT_EQ(error_of(c.content), c.error);
    }
}

}  // namespace
