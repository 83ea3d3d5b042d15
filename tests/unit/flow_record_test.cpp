// The record of what was fetched, as runs use it: reuse, resume, the changes file, and a
// record that cannot be used or an account another run holds.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "flow_fixture.h"
#include "store/account_lock.h"
#include "store/record_store.h"
#include "store/store_location.h"

namespace flowtest {
namespace {

namespace fs = std::filesystem;

constexpr const char* april_run = "outward,user,secret,01/04/2024,12/04/2024";

class RecordRuns : public FlowFixture {
  protected:
    void TearDown() override {
        for (const char* name : {"FETCH_ALL", "REUSE_HOURS", "SETTLED_AFTER_DAYS"}) {
            unsetenv(name);
        }
        FlowFixture::TearDown();
    }
    // One run as the person makes it: start-up, then the captcha and the OTP when asked.
    void run_once() {
        statuses.clear();
        start(april_run);
        on_worker([this] { gui_->start_flow(); });
        if (gui_->window().captcha_panel().captchaInput) {
            on_worker([this] { gui_->submit_captcha_code("x7Kq"); });
            on_worker([this] { gui_->submit_otp_code("246810"); });
        }
    }
    long count_record(const std::string& text) const {
        const Lines all = records();
        return std::count(all.begin(), all.end(), text);
    }
    bool has_status(const std::string& text) const {
        return std::find(statuses.begin(), statuses.end(), text) != statuses.end();
    }
    std::string csv() const { return read_file(data_folder() / "ewaybill_outward.csv"); }
    std::string expected_csv() const {
        return csv_bytes(ScriptedPortal::header(), rows_of(*portal_, april_chunks("outward")));
    }
};

TEST_F(RecordRuns, TheSameRunAgainTakesEveryChunkFromTheRecordWithoutABrowser) {
    run_once();
    ASSERT_EQ(csv(), expected_csv());
    ASSERT_EQ(launcher_->opened.size(), 1u);
    const auto first_gos = portal_->go_clicks.size();

    run_once();
    EXPECT_EQ(launcher_->opened.size(), 1u) << "no browser for a run the record serves";
    EXPECT_EQ(portal_->go_clicks.size(), first_gos);
    EXPECT_EQ(portal_->logins.size(), 1u);
    EXPECT_EQ(csv(), expected_csv());
    for (const Chunk& chunk : april_chunks("outward")) {
        EXPECT_EQ(count_record("[INFO] - Taken from the record: outward " + chunk.from + " to " +
                               chunk.to),
                  1);
    }
    EXPECT_TRUE(
        has_status("Download Completed Successfully!\nTaken from the record: 3 of 3 date "
                   "chunks"))
        << "nothing was compared, so no count of changes";
    EXPECT_EQ(exits, (std::vector<int>{0, 0}));
}

TEST_F(RecordRuns, ARunAfterAFailedChunkFetchesOnlyThatChunk) {
    const auto chunks = april_chunks("outward");
    portal_->export_never = {chunks[1]};
    run_once();
    ASSERT_EQ(portal_->go_clicks.size(), 5u);  // chunk 2 three times

    portal_->export_never.clear();
    portal_->go_clicks.clear();
    run_once();
    EXPECT_EQ(portal_->go_clicks, std::vector<Chunk>{chunks[1]});
    EXPECT_TRUE(
        has_status("Preparing report extraction...\nResuming: 2 of 3 date chunks are in "
                   "the record."));
    EXPECT_EQ(count_record("[INFO] - Resuming: 2 of 3 date chunks are in the record."), 1);
    EXPECT_EQ(csv(), expected_csv());
}

TEST_F(RecordRuns, FetchAllFetchesEveryChunkAndWritesWhatChanged) {
    setenv("FETCH_ALL", "true", 1);
    run_once();
    portal_->edit_rows = [](const Chunk& chunk, std::vector<std::vector<std::string>>& rows) {
        if (chunk.from != "01/04/2024") {
            return;
        }
        rows[1][3] = "0204,999.00";    // a value changed
        rows.erase(rows.begin() + 2);  // 03/04 gone
        rows.push_back({"341099997", "05/04/2024", "New Party", "1,00"});
    };
    run_once();
    EXPECT_EQ(portal_->go_clicks.size(), 6u) << "FETCH_ALL fetches what the record holds";
    EXPECT_EQ(csv(), expected_csv());
    const std::string previous = "30/04/2024 10:15";
    EXPECT_EQ(read_file(data_folder() / "ewaybill_changes.csv"),
              "\xEF\xBB\xBFsep=,\n"
              "account,family,EWB No.,change,column,before,after,previous fetch\r\n"
              "user,outward,341002047,changed,Value,\"0204,120.50\",\"0204,999.00\"," +
                  previous +
                  "\r\n"
                  "user,outward,341099997,new,,,," +
                  previous +
                  "\r\n"
                  "user,outward,341003047,gone,,,," +
                  previous + "\r\n");
    EXPECT_TRUE(fs::exists(data_folder() / "ewaybill_changes.xlsx"));
    // The history keeps them too, for ewaybill-store.
    const store::RecordStore record(data_folder() / "ewaybill.db");
    const auto kept = record.changes(std::string("user"), std::nullopt);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].change,
              (store::BillChange{"341002047", "changed", "Value", "0204,120.50", "0204,999.00"}));
    EXPECT_EQ(kept[2].change.change, "gone");
    EXPECT_TRUE(
        has_status("Download Completed Successfully!\nChanges since the last fetch: 3 "
                   "(ewaybill_changes.csv)"));
}

TEST_F(RecordRuns, ARunServedWholeLeavesTheChangesOfTheRunBefore) {
    setenv("FETCH_ALL", "true", 1);
    run_once();
    portal_->edit_rows = [](const Chunk& chunk, std::vector<std::vector<std::string>>& rows) {
        if (chunk.from == "01/04/2024") {
            rows.push_back({"341099997", "05/04/2024", "New Party", "1,00"});
        }
    };
    run_once();
    const fs::path changes = data_folder() / "ewaybill_changes.csv";
    const std::string listed = read_file(changes);
    ASSERT_NE(listed.find("user,outward,341099997,new,"), std::string::npos);
    const auto workbook = read_file(data_folder() / "ewaybill_changes.xlsx");

    unsetenv("FETCH_ALL");
    const auto gos = portal_->go_clicks.size();
    run_once();
    ASSERT_EQ(portal_->go_clicks.size(), gos) << "served whole from the record";
    EXPECT_EQ(read_file(changes), listed);
    EXPECT_EQ(read_file(data_folder() / "ewaybill_changes.xlsx"), workbook);
    EXPECT_TRUE(
        has_status("Download Completed Successfully!\nTaken from the record: 3 of 3 date chunks"));
}

TEST_F(RecordRuns, AFetchThatLostRowsIsFetchedAgain) {
    run_once();
    const auto chunks = april_chunks("outward");
    {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damage"));
        db.setDatabaseName(QString::fromStdString((data_folder() / "ewaybill.db").string()));
        ASSERT_TRUE(db.open());
        QSqlQuery drop(db);
        ASSERT_TRUE(
            drop.exec(QStringLiteral("DELETE FROM fetch_blocks WHERE fetch_id IN"
                                     " (SELECT id FROM fetches WHERE first_day = '2024-04-06')")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("damage"));
    portal_->go_clicks.clear();

    run_once();
    EXPECT_EQ(portal_->go_clicks, std::vector<Chunk>{chunks[1]})
        << "the account logs in for the chunk that lost its rows";
    EXPECT_EQ(csv(), expected_csv());
    EXPECT_EQ(count_record("[WARNING] - The record's fetch of outward 06/04/2024 to 10/04/2024 "
                           "has 0 rows of its 5: the chunk is fetched again"),
              1);
    EXPECT_EQ(exits, (std::vector<int>{0, 0}));
    EXPECT_EQ(count_record(no_changes_saved), 1) << "not every row of the chunk is new";
}

TEST_F(RecordRuns, ChangesAreCountedOnceThroughASecondPassAndAcrossAccounts) {
    setenv("FETCH_ALL", "true", 1);
    const std::string two_accounts =
        "outward,alice,pw-a,01/04/2024,10/04/2024\n"
        "inward,bob,pw-b,11/04/2024,15/04/2024\n";
    portal_->passwords = {{"alice", "pw-a"}, {"bob", "pw-b"}};
    portal_->otps = {{"alice", "111111"}, {"bob", "222222"}};
    const auto run_both = [&] {
        statuses.clear();
        start(two_accounts);
        on_worker([this] { gui_->start_flow(); });
        for (const char* otp : {"111111", "222222"}) {
            on_worker([this] { gui_->submit_captcha_code("x7Kq"); });
            on_worker([this, otp] { gui_->submit_otp_code(otp); });
        }
    };
    run_both();
    ASSERT_EQ(statuses.back(), "Done: 2 accounts complete" + no_changes_line);

    // Alice: two new bills in her first chunk, one in the second, which fails its first pass;
    // bob: one.
    portal_->edit_rows = [](const Chunk& chunk, std::vector<std::vector<std::string>>& rows) {
        const int added = chunk.from == "01/04/2024" ? 2 : 1;
        for (int n = 0; n < added; ++n) {
            rows.push_back({"34109999" + std::to_string(n), chunk.from, "New Party", "1,00"});
        }
    };
    const Chunk retried{"outward", "06/04/2024", "10/04/2024"};
    const std::string refusal = "Date range should not be more than 5 days.";
    portal_->go_alerts[retried] = {refusal, refusal, refusal};
    run_both();
    ASSERT_GT(std::count(portal_->go_clicks.begin(), portal_->go_clicks.end(), retried), 4)
        << "the chunk had its second pass";
    const auto listed = [&](const std::string& user) {
        const std::string file = read_file(data_folder() / user / "ewaybill_changes.csv");
        std::size_t count = 0;
        for (auto at = file.find(",new,"); at != std::string::npos;
             at = file.find(",new,", at + 1)) {
            ++count;
        }
        return count;
    };
    EXPECT_EQ(listed("alice"), 3u);
    EXPECT_EQ(listed("bob"), 1u);
    EXPECT_EQ(statuses.back(),
              "Done: 2 accounts complete\nChanges since the last fetch: 4 (ewaybill_changes.csv)");
}

TEST_F(RecordRuns, AGarbageRecordIsLeftAloneAndTheRunFetchesEverything) {
    const std::string garbage(4096, 'x');
    std::ofstream(data_folder() / "ewaybill.db", std::ios::binary) << garbage;
    run_once();
    EXPECT_EQ(csv(), expected_csv());
    EXPECT_EQ(portal_->go_clicks.size(), 3u);
    EXPECT_EQ(read_file(data_folder() / "ewaybill.db"), garbage);
    const Lines all = records();
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const std::string& line) {
                                return line.starts_with(
                                    "[WARNING] - The run goes on without the record of what was "
                                    "fetched: the record ~/Orvane/ewaybill.db: ");
                            }),
              1);
    EXPECT_FALSE(fs::exists(data_folder() / "ewaybill_changes.csv"))
        << "without the record nothing was compared";
    EXPECT_EQ(exits, std::vector<int>{0});
}

TEST_F(RecordRuns, ASettingOutOfRangeStopsBeforeTheBrowser) {
    setenv("REUSE_HOURS", "200", 1);
    run_once();
    EXPECT_TRUE(launcher_->opened.empty());
    EXPECT_TRUE(
        has_status("Invalid setting in config.env: REUSE_HOURS must be a whole number of "
                   "hours from 0 to 168, not \"200\""));
    EXPECT_TRUE(exits.empty());
}

TEST_F(RecordRuns, AnAccountAnotherRunHoldsIsNotFetched) {
    const auto other_run =
        store::AccountLock::try_take(store::StoreLocation(data_folder() / "ewaybill.db"), "user");
    ASSERT_NE(other_run, nullptr);
    run_once();
    EXPECT_TRUE(launcher_->opened.empty());
    EXPECT_TRUE(has_status("user is being fetched by another run."));
    EXPECT_FALSE(fs::exists(data_folder() / "ewaybill_outward.csv"));
    EXPECT_TRUE(exits.empty());
}

TEST_F(RecordRuns, ALockLostMidRunStopsTheAccountWithItsRowsKept) {
    const auto chunks = april_chunks("outward");
    std::unique_ptr<store::AccountLock> other_run;
    portal_->on_export = [&](ScriptedBrowser&, const Chunk& chunk) {
        if (chunk == chunks[1]) {
            // The lock file is replaced, and another run takes the new one.
            fs::remove(data_folder() / "ewaybill.db.lock-user");
            other_run = store::AccountLock::try_take(
                store::StoreLocation(data_folder() / "ewaybill.db"), "user");
        }
    };
    run_once();
    ASSERT_NE(other_run, nullptr);
    EXPECT_EQ(portal_->go_clicks, (std::vector<Chunk>{chunks[0], chunks[1]}))
        << "no chunk is fetched once the lock is lost";
    EXPECT_TRUE(has_status("The lock on user was lost; another run may be fetching it."));
    EXPECT_EQ(count_record("[ERROR] - The lock on user was lost; another run may be fetching it."),
              1);
    EXPECT_EQ(read_file(data_folder() / "ewaybill_outward.partial.csv"),
              csv_bytes(ScriptedPortal::header(), rows_of(*portal_, {chunks[0], chunks[1]})));
    const store::RecordStore record(data_folder() / "ewaybill.db");
    EXPECT_EQ(record.list().size(), 1u) << "the chunk fetched after the loss is not recorded";
    EXPECT_TRUE(exits.empty());
}

}  // namespace
}  // namespace flowtest
