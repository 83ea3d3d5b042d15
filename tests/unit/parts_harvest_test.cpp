// The harvest part on its own: where it goes after the portal ends the session and after its
// files are written, the bar over a pass, and the partial files of an unfinished harvest.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "flow/harvest.h"
#include "harvest_table_text.h"
#include "parts_support.h"

namespace {

using flow::Harvest;
using harvest::TableResult;

TableResult table(const std::string& bill) {
    return {TableResult::Kind::table, harvest::rows_of({{"EWB No", "Value"}}),
            harvest::rows_of({{bill, "10"}})};
}

// Two families of two chunks each, every chunk still to be fetched.
harvest::ChunkAnswers two_by_two() {
    // Places are written {family, chunk}, both from 0: {1, 0} is inward, 01/04 to 05/04.
    return harvest::ChunkAnswers({"outward", "inward"},
                                 {{"01/04/2024", "05/04/2024"}, {"06/04/2024", "10/04/2024"}});
}

TEST(HarvestPart, NextStepAfterASessionEnd) {
    Harvest harvest;
    harvest.start(two_by_two());
    // Two ends are forgiven: after_session_end() returns no reason to stop and the harvest waits
    // for a login. The third returns the reason and leaves nothing to wait for.
    for (int end = 1; end <= 2; ++end) {
        EXPECT_EQ(harvest.after_session_end(), std::nullopt) << "end " << end;
        EXPECT_TRUE(harvest.waits_for_login()) << "end " << end;
        // The first call uses up the wait, so a login reported twice cannot resume the harvest
        // twice.
        EXPECT_TRUE(harvest.resume_after_login()) << "the harvest goes on where it was";
        EXPECT_FALSE(harvest.resume_after_login()) << "once only";
    }
    EXPECT_EQ(harvest.after_session_end(), "the portal ended the session 3 times");
    EXPECT_FALSE(harvest.waits_for_login());

    // A new harvest counts its own ends.
    harvest.start(two_by_two());
    EXPECT_EQ(harvest.after_session_end(), std::nullopt);
}

TEST(HarvestPart, NextStepAfterTheHarvestEnds) {
    using After = Harvest::AfterEnd;
    struct Case {
        const char* name;
        bool several_accounts;
        bool chunk_failed;
        bool books_failed;
        std::vector<After> ends;  // one per end of a harvest of the same account
    };
    // With several accounts a failed chunk gets one more pass, and the same failures then finish
    // the account. The last case shows that failed books do not change that step, while with one
    // account they do.
    const Case cases[] = {
        {"one account, every chunk fetched", false, false, false, {After::completed}},
        {"one account, a failed chunk", false, true, false, {After::retry_button}},
        {"one account, the books not reconciled", false, false, true, {After::books_failed}},
        {"several accounts, a failed chunk: a second pass, once",
         true,
         true,
         false,
         {After::second_pass, After::account_done}},
        {"several accounts, every chunk fetched", true, false, true, {After::account_done}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harvest harvest;
        harvest.begin_account();
        harvest.start(two_by_two());
        // The other three chunks stay unanswered. failures() counts only those answered as failed,
        // so it gives 1 or 0 here and not 3 or more.
        harvest.take_answer({0, 0}, c.chunk_failed ? TableResult::failed() : table("1"));
        const harvest::ChunkFailures failures = harvest.failures();
        EXPECT_EQ(failures.count(), c.chunk_failed ? 1u : 0u);
        // The same failures are passed at each end, so a different result comes from what the
        // harvest remembers.
        for (const After expected : c.ends) {
            EXPECT_EQ(harvest.after_harvest_end(failures, c.several_accounts, c.books_failed),
                      expected);
        }
    }
}

TEST(HarvestPart, RetryButtonTakesOnePressUntilTheNextEnd) {
    Harvest harvest;
    harvest.start(two_by_two());
    harvest.take_answer({0, 0}, TableResult::failed());
    ASSERT_EQ(harvest.after_harvest_end(harvest.failures(), false, false),
              Harvest::AfterEnd::retry_button);
    EXPECT_TRUE(harvest.claim_retry());
    EXPECT_FALSE(harvest.claim_retry()) << "a press while the retry runs is dropped";
    // The end of the retry arms the button again; the chunk is still failed, as nothing answered
    // it anew.
    harvest.after_harvest_end(harvest.failures(), false, false);
    EXPECT_TRUE(harvest.claim_retry());
}

TEST(HarvestPart, BarRunsFromSixtyToAHundredOverEachPass) {
    Harvest harvest;
    harvest.start(two_by_two());
    std::vector<int> bar;
    // Four chunks share the 40 points above 60, so an answer adds 10. A failed or empty one adds
    // as much as a table.
    bar.push_back(harvest.take_answer({0, 0}, table("1")));
    bar.push_back(harvest.take_answer({0, 1}, TableResult::failed()));
    bar.push_back(harvest.take_answer({1, 0}, TableResult::no_record()));
    bar.push_back(harvest.take_answer({1, 1}, table("2")));
    EXPECT_EQ(bar, (std::vector<int>{70, 80, 90, 100}));

    // A retry's pass is its failed chunks alone.
    EXPECT_EQ(harvest.reset_failed(), 1u);
    // Chunk {0, 1} alone failed, so family 0 has index 1 pending and family 1 nothing.
    EXPECT_EQ(harvest.family_task(0).pending, std::vector<std::size_t>{1});
    EXPECT_TRUE(harvest.family_task(0).page_needed);
    EXPECT_FALSE(harvest.family_task(1).page_needed) << "a family with nothing to fetch";
    // The pass now has one chunk: 60 + 40 * 1/1 = 100.
    EXPECT_EQ(harvest.take_answer({0, 1}, table("3")), 100);
}

TEST(HarvestPart, ChunkTaskNamesTheStep) {
    Harvest harvest;
    harvest.start(two_by_two());
    harvest.begin_fetching();
    EXPECT_EQ(harvest.step_text(), "Preparing report extraction...");
    // {1, 1} is the second family's second chunk. The text shows it counted from 1, as 2/2, with
    // the family in capitals.
    const flow::ChunkTask task = harvest.begin_chunk({1, 1});
    EXPECT_EQ(task.direction, "inward");
    EXPECT_EQ(task.chunk.start, "06/04/2024");
    EXPECT_EQ(task.step_text, "Processing INWARD (2/2): 06/04/2024 to 10/04/2024...");
    EXPECT_EQ(harvest.step_text(), task.step_text) << "a new login shows the step it was at";
}

class HarvestFiles : public partstest::ScratchFolder {};

TEST_F(HarvestFiles, PartialFilesOnlyForAHarvestStillFetching) {
    struct Case {
        const char* name;
        Harvest::Phase phase;
        bool partial_file;
    };
    const Case cases[] = {
        {"fetching", Harvest::Phase::fetching, true},
        {"files saved", Harvest::Phase::saved, false},
        {"no harvest", Harvest::Phase::none, false},
    };
    const auto partial = folder_ / "ewaybill_outward.partial.csv";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the folder, so the file from the fetching case would otherwise be found
        // by the next.
        std::filesystem::remove(partial);
        Harvest harvest;
        harvest.start(two_by_two());
        harvest.take_answer({0, 0}, table("1"));
        // Set by hand so that the same rows meet each phase.
        harvest.set_phase(c.phase);
        harvest.keep_unfinished_rows(folder_);
        EXPECT_EQ(std::filesystem::exists(partial), c.partial_file);
        EXPECT_FALSE(std::filesystem::exists(folder_ / "ewaybill_inward.partial.csv"))
            << "a family without rows has none";
        // Keeping the rows ends the fetching phase, so a second call finds phase none and writes
        // nothing, as the last case shows.
        EXPECT_EQ(harvest.phase(), c.partial_file ? Harvest::Phase::none : c.phase);
    }
}

TEST_F(HarvestFiles, CompleteFilesReplaceTheEarlierRunsPartialFile) {
    std::ofstream(folder_ / "ewaybill_outward.partial.csv") << "earlier";
    Harvest harvest;
    harvest.start(two_by_two());
    // Outward gets the bills 0 and 1, inward two answers without rows. Both families are complete,
    // but only outward has something to write.
    for (std::size_t c = 0; c < 2; ++c) {
        harvest.take_answer({0, c}, table(std::to_string(c)));
        harvest.take_answer({1, c}, TableResult::no_record());
    }
    harvest.write_csv_files(folder_);
    harvest.write_workbooks(folder_);
    EXPECT_EQ(harvest.phase(), Harvest::Phase::saved);
    EXPECT_TRUE(std::filesystem::exists(folder_ / "ewaybill_outward.csv"));
    EXPECT_TRUE(std::filesystem::exists(folder_ / "ewaybill_outward.xlsx"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "ewaybill_outward.partial.csv"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "ewaybill_inward.csv"));
    EXPECT_FALSE(harvest.workbook_failed());
}

}  // namespace
