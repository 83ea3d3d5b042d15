// The retry of failed chunks in the same session, and the partial files of a harvest that
// ends early.
#include <QCoreApplication>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "flow_fixture.h"

namespace flowtest {
namespace {

namespace fs = std::filesystem;

const std::string saved_csv = "[INFO] - outward report saved: ~/Orvane/ewaybill_outward.csv";
const std::string saved_workbook =
    "[INFO] - outward workbook saved: ~/Orvane/ewaybill_outward.xlsx";

class Retry : public FlowFixture {
  protected:
    // A harvest of one family over three chunks, with these chunks failing every attempt;
    // the trace starts afresh after it.
    void harvest_failing(const std::string& run_line, const std::set<Chunk>& failing) {
        portal_->export_never = failing;
        start(run_line);
        hold_session("mainmenu");
        gui_->run_report_download();
        run_posts();
        ASSERT_NE(gui_->window().retryButton(), nullptr);
        forget_trace();
    }
    void forget_trace() {
        statuses.clear();
        progress.clear();
        pauser_->pauses.clear();
        log_start_ = log_->text().size();
    }
    std::string file(const std::string& name) const { return read_file(data_folder() / name); }
    // Runs the posts until the panel actions have all returned.
    void wait_for_presses() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!gui_->flow_lock.idle() && std::chrono::steady_clock::now() < until) {
            run_posts();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        run_posts();
        EXPECT_TRUE(gui_->flow_lock.idle());
    }
};

TEST_F(Retry, FetchesTheFailedChunkAndTheFileComesOutAsIfNothingHadFailed) {
    const auto chunks = april_chunks("outward");
    harvest_failing("outward,user,secret,01/04/2024,12/04/2024", {chunks[1]});
    portal_->export_never.clear();
    gui_->retry_failed_chunks();
    run_posts();
    expect_trace({.statuses = {"Retrying 1 failed date chunk(s)...",
                               "Processing OUTWARD (2/3): 06/04/2024 to 10/04/2024...",
                               "Download Completed Successfully!"},
                  .records = {menu_first, export_clicked, downloaded, saved_csv, saved_workbook},
                  .progress = {60, 100, 100},
                  .pauses = cat({menu_walk, chunk_export}),
                  .exits = {0}});
    EXPECT_EQ(file("ewaybill_outward.csv"),
              csv_bytes(ScriptedPortal::header(), rows_of(*portal_, chunks)));
}

TEST_F(Retry, ThatFailsAgainShowsTheButtonWithTheNewCount) {
    const auto chunks = april_chunks("outward");
    harvest_failing("outward,user,secret,01/04/2024,12/04/2024", {chunks[1], chunks[2]});
    portal_->export_never = {chunks[1]};
    gui_->retry_failed_chunks();
    run_posts();
    const Trace trace = this->trace();
    EXPECT_EQ(trace.statuses,
              (Lines{"Retrying 2 failed date chunk(s)...",
                     "Processing OUTWARD (2/3): 06/04/2024 to 10/04/2024...",
                     "Processing OUTWARD (3/3): 11/04/2024 to 12/04/2024...",
                     "Download finished with errors: 1 date chunk(s) failed. See the log."}));
    EXPECT_EQ(trace.progress, (std::vector<int>{60, 80, 100, 100}));
    EXPECT_EQ(trace.records.back(),
              "[ERROR] - Failed date chunks (1): outward 06/04/2024 to 10/04/2024");
    EXPECT_TRUE(trace.exits.empty());
    EXPECT_NE(gui_->window().retryButton(), nullptr);
    EXPECT_EQ(file("ewaybill_outward.csv"),
              csv_bytes(ScriptedPortal::header(), rows_of(*portal_, {chunks[0], chunks[2]})));
}

TEST_F(Retry, ThatStopsKeepsEveryRowInThePartialFile) {
    const auto chunks = april_chunks("outward");
    harvest_failing("outward,user,secret,01/04/2024,12/04/2024", {chunks[1]});
    // The retry cannot reach the report page, so it stops before any chunk.
    portal_->menu_present = false;
    gui_->retry_failed_chunks();
    run_posts();
    EXPECT_EQ(file("ewaybill_outward.partial.csv"),
              csv_bytes(ScriptedPortal::header(), rows_of(*portal_, {chunks[0], chunks[2]})));
    EXPECT_EQ(statuses.back(), "Download stopped with errors. See the log.");
    const Lines all = records();
    EXPECT_NE(std::find(all.begin(), all.end(),
                        "[ERROR] - The harvest stopped: None of the elements matching XPaths "
                        "were found."),
              all.end());
    // A close now writes nothing more: the harvest is over.
    EXPECT_TRUE(exits.empty());
}

TEST_F(Retry, OpensTheReportPageOnlyOfFamiliesWithFailures) {
    harvest_failing("all,user,secret,01/04/2024,12/04/2024",
                    {april_chunks("outward")[0], april_chunks("others")[2]});
    portal_->export_never.clear();
    gui_->retry_failed_chunks();
    run_posts();
    const Trace trace = this->trace();
    EXPECT_EQ(trace.statuses, (Lines{"Retrying 2 failed date chunk(s)...",
                                     "Processing OUTWARD (1/3): 01/04/2024 to 05/04/2024...",
                                     "Processing OTHERS (3/3): 11/04/2024 to 12/04/2024...",
                                     "Download Completed Successfully!"}));
    EXPECT_EQ(std::count(trace.records.begin(), trace.records.end(), menu_first), 2);
    for (const std::string family : {"outward", "inward", "others"}) {
        EXPECT_EQ(file("ewaybill_" + family + ".csv"),
                  csv_bytes(ScriptedPortal::header(), rows_of(*portal_, april_chunks(family))))
            << family;
    }
}

TEST_F(Retry, ButtonPressesWhileARetryRunsAreDropped) {
    const auto chunks = april_chunks("outward");
    // The chunk keeps failing, so every retry that runs fetches it again.
    harvest_failing("outward,user,secret,01/04/2024,12/04/2024", {chunks[1]});
    portal_->go_clicks.clear();
    QPushButton* button = gui_->window().retryButton();
    button->click();
    button->click();
    QTest::keyClick(button, Qt::Key_Return);
    wait_for_presses();
    // One retry: the chunk's three attempts, then the button again for the next press.
    EXPECT_EQ(portal_->go_clicks, (std::vector<Chunk>(3, chunks[1])));
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "Retrying 1 failed date chunk(s)..."),
              1);
    EXPECT_TRUE(exits.empty());
    EXPECT_NE(gui_->window().retryButton(), nullptr);
}

TEST_F(Retry, ReturnPressesTheButton) {
    const auto chunks = april_chunks("outward");
    harvest_failing("outward,user,secret,01/04/2024,12/04/2024", {chunks[1]});
    portal_->export_never.clear();
    QTest::keyClick(gui_->window().retryButton(), Qt::Key_Return);
    wait_for_presses();
    EXPECT_EQ(statuses.back(), "Download Completed Successfully!");
    EXPECT_EQ(exits, (std::vector<int>{0}));
}

// --- a harvest or retry that ends before its last chunk ---

class EarlyEnd : public Retry {};

TEST_F(EarlyEnd, WindowClosedMidHarvestKeepsTheFetchedRowsInAPartialFile) {
    const auto chunks = april_chunks("outward");
    std::ofstream(data_folder() / "ewaybill_outward.csv") << "complete, from an earlier run";
    // The person closes the window while the second chunk is being exported.
    portal_->on_export = [this, chunks](ScriptedBrowser&, const Chunk& chunk) {
        if (chunk == chunks[1]) {
            gui_->close_window();
        }
    };
    start("outward,user,secret,01/04/2024,12/04/2024");
    hold_session("mainmenu");
    gui_->run_report_download();
    run_posts();
    EXPECT_EQ(exits, (std::vector<int>{0}));
    EXPECT_EQ(file("ewaybill_outward.partial.csv"),
              csv_bytes(ScriptedPortal::header(), rows_of(*portal_, {chunks[0]})));
    EXPECT_EQ(file("ewaybill_outward.csv"), "complete, from an earlier run");
    const Lines records = this->records();
    EXPECT_NE(std::find(records.begin(), records.end(),
                        "[ERROR] - The harvest ended early: ~/Orvane/ewaybill_outward.partial.csv "
                        "holds the rows fetched so far; it lacks the date chunks: 06/04/2024 to "
                        "10/04/2024; 11/04/2024 to 12/04/2024"),
              records.end());
    // Nothing was written after the window closed.
    EXPECT_EQ(std::count(records.begin(), records.end(), saved_csv), 0);
}

TEST_F(EarlyEnd, WindowClosedMidRetryKeepsEveryChunkFetchedBeforeIt) {
    const auto chunks = april_chunks("outward");
    harvest_failing("outward,user,secret,01/04/2024,12/04/2024", {chunks[1]});
    portal_->export_never.clear();
    portal_->on_export = [this](ScriptedBrowser&, const Chunk&) { gui_->close_window(); };
    gui_->retry_failed_chunks();
    run_posts();
    EXPECT_EQ(exits, (std::vector<int>{0}));
    EXPECT_EQ(file("ewaybill_outward.partial.csv"),
              csv_bytes(ScriptedPortal::header(), rows_of(*portal_, {chunks[0], chunks[2]})));
    const Lines records = this->records();
    EXPECT_NE(std::find(records.begin(), records.end(),
                        "[ERROR] - The harvest ended early: ~/Orvane/ewaybill_outward.partial.csv "
                        "holds the rows fetched so far; it lacks the date chunks: 06/04/2024 to "
                        "10/04/2024"),
              records.end());
}

TEST_F(EarlyEnd, WindowClosedAfterTheFilesWereWrittenWritesNoPartialFile) {
    const auto chunks = april_chunks("outward");
    harvest_failing("outward,user,secret,01/04/2024,12/04/2024", {chunks[1]});
    gui_->close_window();
    EXPECT_EQ(exits, (std::vector<int>{0}));
    EXPECT_FALSE(fs::exists(data_folder() / "ewaybill_outward.partial.csv"));
    EXPECT_TRUE(records().empty());
}

TEST_F(EarlyEnd, FamilyWithoutRowsLeavesNoPartialFile) {
    const auto chunks = april_chunks("inward");
    portal_->on_export = [this, chunks](ScriptedBrowser&, const Chunk& chunk) {
        if (chunk == chunks[0]) {
            gui_->close_window();
        }
    };
    start("all,user,secret,01/04/2024,12/04/2024");
    hold_session("mainmenu");
    gui_->run_report_download();
    run_posts();
    EXPECT_TRUE(fs::exists(data_folder() / "ewaybill_outward.partial.csv"));
    EXPECT_FALSE(fs::exists(data_folder() / "ewaybill_inward.partial.csv"));
    EXPECT_FALSE(fs::exists(data_folder() / "ewaybill_others.partial.csv"));
}

}  // namespace
}  // namespace flowtest
