// A session that the portal ends during the harvest: a new login, then the harvest goes on.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <QLineEdit>

#include "flow_fixture.h"

namespace flowtest {
namespace {

namespace fs = std::filesystem;

const std::string notice = "The portal ended the session. Log in again to go on.";
const std::string waiting =
    "[WARNING] - The portal ended the session during the harvest. Waiting for a new login.";

class SessionEnd : public FlowFixture {
  protected:
    // The person types the captcha, then the OTP, into the panels as they come.
    void log_in(const std::string& otp = "246810") {
        gui_->submit_captcha_code("x7Kq");
        run_posts();
        gui_->submit_otp_code(otp);
        run_posts();
    }
    void start_run(const std::string& run_line) {
        start(run_line);
        gui_->start_flow();
        run_posts();
    }
    bool has_status(const std::string& text) const {
        return std::find(statuses.begin(), statuses.end(), text) != statuses.end();
    }
    long count_record(const std::string& text) const {
        const Lines all = records();
        return std::count(all.begin(), all.end(), text);
    }
};

TEST_F(SessionEnd, TheHarvestGoesOnAtItsChunkAfterANewLogin) {
    const auto chunks = april_chunks("outward");
    portal_->end_session_after_go = {2};  // Go of chunk 2 answered, then its Export meets login
    start_run("outward,user,secret,01/04/2024,12/04/2024");
    log_in();

    // The harvest waits, the window asks for a new login with the chunk's step kept.
    EXPECT_TRUE(has_status("Processing OUTWARD (2/3): 06/04/2024 to 10/04/2024...\n" + notice));
    EXPECT_TRUE(has_status("Please enter the captcha...\n" + notice));
    ASSERT_NE(gui_->window().captcha_panel().captchaInput, nullptr);
    EXPECT_EQ(count_record(waiting), 1);
    EXPECT_TRUE(exits.empty());
    portal_->refused_addresses.clear();

    log_in();
    // Chunk 2 once more from its first attempt, then chunk 3; chunk 1 is not fetched again.
    EXPECT_EQ(portal_->go_clicks, (std::vector<Chunk>{chunks[0], chunks[1], chunks[1], chunks[2]}));
    EXPECT_EQ(portal_->logins.size(), 2u);
    EXPECT_EQ(read_file(data_folder() / "ewaybill_outward.csv"),
              csv_bytes(ScriptedPortal::header(), rows_of(*portal_, chunks)));
    EXPECT_EQ(statuses.back(), "Download Completed Successfully!" + no_changes_line);
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(exits, (std::vector<int>{0}));
    // No chunk is counted as failed: a session's end is not a failed attempt.
    EXPECT_EQ(count_record(attempt_error(1, "Excel export download timed out!")), 0);
}

TEST_F(SessionEnd, AMainMenuThatShowsTheLoginPageWaitsForTheLoginToo) {
    // The session ends with the first family's export; the second family's menu meets it.
    portal_->on_export = [this, ended = false](ScriptedBrowser&, const Chunk&) mutable {
        if (!ended) {
            ended = true;
            portal_->end_session();
        }
    };
    start_run("all,user,secret,01/04/2024,05/04/2024");
    log_in();
    // The status the window showed stays, with the notice under it.
    EXPECT_TRUE(has_status("Processing OUTWARD (1/1): 01/04/2024 to 05/04/2024...\n" + notice));
    portal_->refused_addresses.clear();
    log_in();

    // Every family's rows once; the first family is not fetched again.
    for (const char* family : {"outward", "inward", "others"}) {
        EXPECT_EQ(read_file(data_folder() / ("ewaybill_" + std::string(family) + ".csv")),
                  csv_bytes(ScriptedPortal::header(), rows_of(*portal_, april_chunks(family, 5))))
            << family;
    }
    EXPECT_EQ(portal_->go_clicks.size(), 3u);
    EXPECT_EQ(count_record(waiting), 1);
    EXPECT_EQ(exits, (std::vector<int>{0}));
}

TEST_F(SessionEnd, TheThirdEndStopsTheHarvestWithItsRowsInThePartialFile) {
    const auto chunks = april_chunks("outward");
    portal_->end_session_after_go = {2, 3, 4};  // chunk 2, each time it is asked for
    start_run("outward,user,secret,01/04/2024,12/04/2024");
    log_in();
    portal_->refused_addresses.clear();
    log_in();
    portal_->refused_addresses.clear();
    log_in();
    portal_->refused_addresses.clear();

    EXPECT_EQ(count_record(waiting), 2);
    EXPECT_EQ(count_record("[ERROR] - The harvest stopped: the portal ended the session 3 times"),
              1);
    EXPECT_EQ(statuses.back(), "Download stopped with errors. See the log.");
    EXPECT_EQ(gui_->window().captcha_panel().captchaInput, nullptr);  // no new login is asked for
    EXPECT_TRUE(exits.empty());
    EXPECT_FALSE(fs::exists(data_folder() / "ewaybill_outward.csv"));
    EXPECT_EQ(read_file(data_folder() / "ewaybill_outward.partial.csv"),
              csv_bytes(ScriptedPortal::header(), rows_of(*portal_, {chunks[0]})));
}

TEST_F(SessionEnd, WithSeveralAccountsTheAccountBeingHarvestedLogsInAgain) {
    portal_->passwords = {{"alice", "pw-a"}, {"bob", "pw-b"}};
    portal_->otps = {{"alice", "111111"}, {"bob", "222222"}};
    portal_->rows_name_the_user = true;
    portal_->end_session_after_go = {1};
    start_run(
        "outward,alice,pw-a,01/04/2024,10/04/2024\n"
        "inward,bob,pw-b,06/04/2024,10/04/2024\n");
    log_in("111111");
    EXPECT_TRUE(has_status("Account 1 of 2: alice\nPlease enter the captcha...\n" + notice));
    portal_->refused_addresses.clear();
    log_in("111111");
    log_in("222222");

    EXPECT_EQ(portal_->logins, (Lines{"alice", "alice", "bob"}));
    const auto alice_chunks = april_chunks("outward", 10);
    EXPECT_EQ(read_file(data_folder() / "alice" / "ewaybill_outward.csv"),
              csv_bytes(ScriptedPortal::header(), [&] {
                  std::vector<std::vector<std::string>> rows;
                  for (const auto& chunk : alice_chunks) {
                      for (auto& row : portal_->rows(chunk, "alice")) {
                          rows.push_back(row);
                      }
                  }
                  return rows;
              }()));
    EXPECT_EQ(statuses.back(), "Done: 2 accounts complete" + no_changes_line);
}

}  // namespace
}  // namespace flowtest
