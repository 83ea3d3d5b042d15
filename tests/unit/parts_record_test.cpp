// The record's use on its own, over a SQLite file: what it serves and how the status counts it,
// one run per account at a time, and the changes file only when every fetch was compared.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "flow/accounts.h"
#include "flow/record_use.h"
#include "harvest/changes_csv.h"
#include "harvest/chunk_answers.h"
#include "harvest_table_text.h"
#include "log_capture.h"
#include "parts_support.h"
#include "platform/local_time.h"

namespace {

using namespace std::chrono;
using harvest::TableResult;

// The account's ten days are exactly the two chunks below, so recording both covers the whole
// account and recording one leaves half of it pending.
const flow::Account account{"outward", "u1", "", "01/04/2024", "10/04/2024"};
const harvest::DateChunk first{"01/04/2024", "05/04/2024"};
const harvest::DateChunk second{"06/04/2024", "10/04/2024"};

// The bill number is fixed and just the value varies, so two fetches with different values differ
// in one row, which the changes file counts as one change.
TableResult bill(const std::string& value) {
    return {TableResult::Kind::table, harvest::rows_of({{"EWB No", "Value"}}),
            harvest::rows_of({{"111122223333", value}})};
}

// Built anew for each harvest because taking chunks from the record changes what is pending in it.
harvest::ChunkAnswers fresh_answers() {
    return harvest::ChunkAnswers({"outward"}, {first, second});
}

sys_seconds at(year_month_day day, int hour) {
    return sys_days{day} + hours{hour};
}

class RecordPart : public partstest::ScratchFolder {
  protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        // Clears settings inherited from the shell or left by an earlier test, so a test runs on
        // the defaults unless it sets a variable itself.
        for (const char* name : {"SETTLED_AFTER_DAYS", "REUSE_HOURS", "FETCH_ALL", "STORE_URL"}) {
            unsetenv(name);
        }
    }
    void TearDown() override {
        // The environment belongs to the whole process, so a value left here would reach tests
        // outside this fixture too.
        unsetenv("FETCH_ALL");
        ScratchFolder::TearDown();
    }
    // A record's use as one run makes it, on the clock `now_`.
    std::unique_ptr<flow::RecordUse> run() {
        // The clock reads now_ through the fixture at each call, so a test that moves now_ also
        // moves the time for a use made earlier.
        auto use = std::make_unique<flow::RecordUse>(folder_, sink_, [this] { return now_; });
        use->load_driver();
        // Settings are read here, so a test must set its environment variables before it calls
        // run().
        EXPECT_TRUE(use->use_settings());
        use->begin_account();
        return use;
    }
    sys_seconds now_;
};

TEST_F(RecordPart, ReuseCountOnTheStatusLine) {
    struct Case {
        const char* name;
        std::vector<harvest::DateChunk> fetched;  // by an earlier run, at `fetched_at`
        sys_seconds fetched_at;
        sys_seconds now;
        std::string lines;  // the status lines once the new harvest took its chunks
    };
    // The wording depends on why chunks are served. One of two chunks fetched an hour ago looks
    // like a run that broke off, hence "Resuming". The same share fetched on 25 April, 20 days
    // after the chunk's last day, is settled data, so on 1 June it is still served and reported as
    // "Taken from the record".
    const Case cases[] = {
        {"nothing recorded", {}, {}, at(2024y / April / 12, 12), ""},
        {"one chunk an hour ago: an earlier run ended early",
         {first},
         at(2024y / April / 12, 11),
         at(2024y / April / 12, 12),
         "\nResuming: 1 of 2 date chunks are in the record."},
        {"every chunk an hour ago",
         {first, second},
         at(2024y / April / 12, 11),
         at(2024y / April / 12, 12),
         "\nTaken from the record: 2 of 2 date chunks"},
        {"one chunk fetched once it had settled",
         {first},
         at(2024y / April / 25, 12),
         at(2024y / June / 1, 12),
         "\nTaken from the record: 1 of 2 date chunks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty record; otherwise chunks stored by the previous case
        // would be served as well.
        std::filesystem::remove(folder_ / "ewaybill.db");
        now_ = c.fetched_at;
        {
            // The block ends the earlier run before the new one is made, so the chunks must come
            // back from the file and not from memory.
            const auto earlier = run();
            for (const harvest::DateChunk& chunk : c.fetched) {
                earlier->record_fetched_chunk("u1", "outward", chunk, bill("10"));
            }
        }
        now_ = c.now;
        // Drops whatever the earlier run reported, leaving just the new run's statuses to compare.
        sink_.statuses.clear();
        const auto use = run();
        harvest::ChunkAnswers answers = fresh_answers();
        use->take_chunks_from_record(answers, "u1");
        EXPECT_EQ(use->status_lines(), c.lines);
        // Each recorded chunk is expected to be served: with one of two recorded, one stays
        // pending.
        EXPECT_EQ(answers.pending_count(), 2 - c.fetched.size());
        EXPECT_EQ(sink_.statuses, c.fetched.empty()
                                      ? std::vector<std::string>{}
                                      : std::vector<std::string>{"Preparing report extraction..."});
        // True just when both chunks can be served, so in the two one-chunk cases a login is still
        // needed.
        EXPECT_EQ(use->serves_whole_account(account), c.fetched.size() == 2);
    }
}

TEST_F(RecordPart, TheLoginAndTheChunksTakenAreDecidedByOneReadingOfTheClock) {
    now_ = at(2024y / April / 12, 0);
    {
        const auto earlier = run();
        earlier->record_fetched_chunk("u1", "outward", first, bill("10"));
        earlier->record_fetched_chunk("u1", "outward", second, bill("10"));
    }
    // A second later at every reading: the first finds the fetches 11 h 59 min 59 s old.
    sys_seconds reading = at(2024y / April / 12, 12) - seconds{1};
    // Built by hand because run() would give it the fixture's fixed clock. This clock steps on at
    // each call: the first reading is 11:59:59 and the second 12:00:00, when the midnight fetches
    // are exactly 12 hours old. If the two decisions below read it separately, the first could
    // skip the login and the second still find chunks to fetch.
    flow::RecordUse use(folder_, sink_, [&reading] {
        const auto now = reading;
        reading += seconds{1};
        return now;
    });
    use.load_driver();
    ASSERT_TRUE(use.use_settings());
    use.begin_account();
    ASSERT_TRUE(use.serves_whole_account(account));
    harvest::ChunkAnswers answers = fresh_answers();
    use.take_chunks_from_record(answers, "u1");
    EXPECT_EQ(answers.pending_count(), 0u) << "no login was made for a chunk left pending";
}

TEST_F(RecordPart, AFetchStampedWellBeforeTheNewestIsRefusedWithAWarning) {
    setenv("FETCH_ALL", "true", 1);
    now_ = at(2024y / April / 12, 12);
    // The temporary run ends with this statement, so the fetch stamped 12:00 belongs to an earlier
    // run.
    run()->record_fetched_chunk("u1", "outward", first, bill("10"));
    now_ -= std::chrono::minutes{10};  // this machine's clock is behind
    const LogCapture log;
    const auto use = run();
    harvest::ChunkAnswers answers = fresh_answers();
    // Needed before the fetches: a harvest that has not asked the record writes no changes file
    // anyway, and the check for its absence would then prove nothing.
    use->take_chunks_from_record(answers, "u1");
    use->record_fetched_chunk("u1", "outward", first, bill("20"));
    // This chunk has no earlier fetch to clash with, so the refusal of the first chunk alone keeps
    // the changes file away.
    use->record_fetched_chunk("u1", "outward", second, bill("20"));
    use->write_changes_files(folder_, "u1");
    // The expected stamps go through the same local-time conversion as the program's, so the test
    // holds in any time zone.
    const auto text = [](sys_seconds time) {
        return harvest::fetch_time_text(platform::local_time(time));
    };
    // The refused fetch is stamped 11:50 and the newest 12:00, ten minutes apart and so well over
    // the one minute allowed.
    EXPECT_NE(log.text().find("[WARNING] - The record refuses the fetch of outward 01/04/2024 to "
                              "05/04/2024 stamped " +
                              text(now_) + ": the chunk's newest fetch is stamped " +
                              text(now_ + std::chrono::minutes{10}) + ", over a minute later."),
              std::string::npos)
        << log.text();
    EXPECT_FALSE(std::filesystem::exists(folder_ / "ewaybill_changes.csv"))
        << "a list without the refused fetch's changes would be partial";
    EXPECT_EQ(use->status_lines(), "") << "the record is still used";
}

TEST_F(RecordPart, AnotherRunHoldsTheAccountUntilItsTurnEnds) {
    // Two uses over the same folder stand for two runs of the program at the same time.
    const auto one = run();
    const auto other = run();
    EXPECT_TRUE(one->take_account_lock("u1"));
    EXPECT_FALSE(other->take_account_lock("u1"));
    EXPECT_TRUE(other->take_account_lock("u2")) << "another account is free";
    one->release_account_lock();
    EXPECT_TRUE(other->take_account_lock("u1"));
}

TEST_F(RecordPart, ChangesFileOnlyWhenEveryFetchWasCompared) {
    setenv("FETCH_ALL", "true", 1);
    now_ = at(2024y / April / 12, 12);
    const auto changes = folder_ / "ewaybill_changes.csv";

    // A harvest that never asked the record what it holds cannot tell what changed.
    auto use = run();
    use->record_fetched_chunk("u1", "outward", first, bill("5"));
    use->write_changes_files(folder_, "u1");
    EXPECT_FALSE(std::filesystem::exists(changes));

    // The value 5 recorded above is what the first pass compares with: 5 to 10 is one change, and
    // 10 to 20 in the second pass is another.
    for (const char* value : {"10", "20"}) {
        SCOPED_TRACE(value);
        harvest::ChunkAnswers answers = fresh_answers();
        use->take_chunks_from_record(answers, "u1");
        use->record_fetched_chunk("u1", "outward", first, bill(value));
        // A failed answer brings no rows to compare, yet it does not hold back the changes file.
        use->record_fetched_chunk("u1", "outward", second, TableResult::failed());
        use->write_changes_files(folder_, "u1");
        EXPECT_TRUE(std::filesystem::exists(changes));
    }
    // Until the run ends the line counts the latest harvest alone, which is 1; end_of_run turns it
    // into the sum of both, 2.
    EXPECT_EQ(use->status_lines(), "\nChanges since the last fetch: 1 (ewaybill_changes.csv)");
    use->end_of_run();
    EXPECT_EQ(use->status_lines(), "\nChanges since the last fetch: 2 (ewaybill_changes.csv)")
        << "the run's total";
}

TEST_F(RecordPart, BadSettingStopsWithItsStatus) {
    setenv("SETTLED_AFTER_DAYS", "0", 1);
    flow::RecordUse use(folder_, sink_, {});
    EXPECT_FALSE(use.use_settings());
    // Unset in the test itself because TearDown clears FETCH_ALL and no other setting.
    unsetenv("SETTLED_AFTER_DAYS");
    ASSERT_EQ(sink_.statuses.size(), 1u);
    // The "raise: " prefix comes from RecordingSink and shows that the status was sent through the
    // call that raises the window.
    EXPECT_TRUE(sink_.statuses[0].starts_with("raise: Invalid setting in config.env: "))
        << sink_.statuses[0];
}

}  // namespace
