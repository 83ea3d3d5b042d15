// The accounts part on its own: the account in use and its share of the status and the bar,
// the outcomes of a run, and the summary of a run that ended early.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "flow/accounts.h"
#include "harvest/chunk_answers.h"
#include "parts_support.h"

namespace {

using flow::AccountOutcome;

// Holds one Accounts object at a time, built on the scratch folder and the status sink inherited
// from the base.
class AccountsPart : public partstest::ScratchFolder {
  protected:
    // The run file's accounts, the first one in use.
    flow::Accounts& load(const std::string& run_file) {
        // The temporary stream closes at the end of the statement, so the text is written out
        // before load() reads it. A second call overwrites the file and emplace() replaces the
        // object, which ends the life of the one an earlier returned reference names.
        std::ofstream(folder_ / "login3.txt") << run_file;
        accounts_.emplace(folder_, sink_);
        accounts_->load(folder_ / "login3.txt");
        accounts_->begin(0);
        return *accounts_;
    }
    std::optional<flow::Accounts> accounts_;
};

// The comment line is no account: the titles below count to 3. The empty third field is the
// password.
constexpr const char* three_accounts =
    "outward,u1,,01/04/2024,05/04/2024\n"
    "# a comment\n"
    "inward,u2,,01/04/2024,10/04/2024\n"
    "all,u3,,01/04/2024,01/04/2024\n";

TEST_F(AccountsPart, EachAccountHasItsTitleFolderAndShareOfTheBar) {
    flow::Accounts& accounts = load(three_accounts);
    struct Case {
        std::size_t index;
        std::string title;
        int bar_at_half;
    };
    // An account fills a third of the bar here. Half of the first is 50/3, cut to 16; the second
    // stands at (100 + 50)/3 = 50; the third at (200 + 50)/3, cut to 83.
    const Case cases[] = {{0, "Account 1 of 3: u1", 16},
                          {1, "Account 2 of 3: u2", 50},
                          {2, "Account 3 of 3: u3", 83}};
    for (const Case& c : cases) {
        accounts.begin(c.index);
        EXPECT_EQ(accounts.title(), c.title);
        EXPECT_EQ(accounts.bar_value(50), c.bar_at_half);
        EXPECT_EQ(accounts.data_dir(), folder_ / accounts.current().username);
        EXPECT_TRUE(std::filesystem::is_directory(accounts.data_dir()));
        EXPECT_EQ(accounts.has_next(), c.index < 2);
    }
    accounts.mark_run_ended();
    EXPECT_EQ(accounts.title(), "");
    EXPECT_EQ(accounts.bar_value(100), 100);
}

TEST_F(AccountsPart, OneAccountKeepsTheDataFolderAndItsDefaults) {
    const flow::Accounts& accounts = load("outward,u1");
    EXPECT_FALSE(accounts.several());
    EXPECT_EQ(accounts.title(), "");
    EXPECT_EQ(accounts.bar_value(40), 40);
    EXPECT_EQ(accounts.data_dir(), folder_);
    EXPECT_EQ(accounts.current().password, "");
    EXPECT_EQ(accounts.current().from_date_str, accounts.current().to_date_str) << "both today";
}

TEST_F(AccountsPart, RunDatesThatCannotBeUsedStopWithTheirStatus) {
    struct Case {
        const char* run_file;
        std::vector<std::string> statuses;
    };
    // April has 30 days, so 31/04 has the right form but is no date. In the last case both dates
    // exist and only their order is wrong.
    const Case cases[] = {
        {"outward,u1,,01/04/2024,05/04/2024", {}},
        {"outward,u1,,31/04/2024,05/05/2024",
         {"raise: Invalid Date Format in login3.txt! Use DD/MM/YYYY"}},
        {"outward,u1,,06/04/2024,05/04/2024",
         {"raise: The first date is after the last date in login3.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run_file);
        // The sink outlives a pass, so a status left by one case would show up in the next.
        sink_.statuses.clear();
        flow::Accounts& accounts = load(c.run_file);
        EXPECT_EQ(accounts.check_run_dates(), c.statuses.empty());
        EXPECT_EQ(sink_.statuses, c.statuses);
    }
}

TEST_F(AccountsPart, OutcomesAndTheSummaryOfARunThatEndedEarly) {
    flow::Accounts& accounts = load(three_accounts);
    // u1 skipped before its harvest began: every chunk of its family lacking.
    accounts.record_outcome(true, false, harvest::ChunkAnswers());
    accounts.begin(1);
    // u2's harvest had fetched one of its two chunks when the run ended.
    harvest::ChunkAnswers u2({"inward"},
                             {{"01/04/2024", "05/04/2024"}, {"06/04/2024", "10/04/2024"}});
    // An answer that there are no records counts as fetched. The second chunk has no answer and is
    // counted as failed below.
    u2.answer({0, 0}, harvest::TableResult::no_record());

    // Joins the recorded outcome of u1, the current account's from the given answers, and one for
    // the account not yet begun.
    const std::vector<AccountOutcome> outcomes = accounts.outcomes_of_ended_run(u2);
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].reach, AccountOutcome::Reach::ended);
    EXPECT_FALSE(outcomes[0].complete);
    ASSERT_EQ(outcomes[0].families.size(), 1u);
    EXPECT_EQ(outcomes[0].families[0].chunks_failed, 1u);
    EXPECT_EQ(outcomes[1].reach, AccountOutcome::Reach::interrupted);
    EXPECT_EQ(outcomes[1].families[0].chunks_fetched, 1u);
    EXPECT_EQ(outcomes[1].families[0].chunks_failed, 1u);
    EXPECT_EQ(outcomes[2].reach, AccountOutcome::Reach::not_reached);
    EXPECT_EQ(outcomes[2].families.size(), 3u) << "u3 fetches every family";
    EXPECT_FALSE(accounts.all_complete());
    // Only u1 was recorded; the three outcomes above were returned without being added, hence 0 of
    // 1 and not 0 of 3.
    EXPECT_EQ(flow::end_of_run_status(accounts.outcomes()),
              "Done: 0 of 1 accounts complete; with errors: u1. See the log.");

    accounts.write_run_summary(outcomes);
    std::ifstream summary(folder_ / "run_summary.csv");
    // The parentheses round the first argument keep the line from being parsed as a function
    // declaration.
    std::string all((std::istreambuf_iterator<char>(summary)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("u2,inward,01/04/2024,10/04/2024,1,1,0,interrupted"), std::string::npos)
        << all;
    EXPECT_NE(all.find("u3,outward,01/04/2024,01/04/2024,0,1,0,not reached"), std::string::npos)
        << all;
}

}  // namespace
