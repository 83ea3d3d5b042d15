// A date chunk's three attempts, and the ends of a harvest.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include <QPushButton>
#include <QWidget>

#include "flow_fixture.h"

namespace flowtest {
namespace {

namespace fs = std::filesystem;

// Doubles as the key of the portal's per-chunk settings (go_alerts, export_never, header_only), so
// a case that uses it must run the same family and dates. It is outward, 01/04/2024 to 05/04/2024,
// matching the run line given to start() in AnswerTheChunk.
const Chunk first_chunk = april_chunks("outward")[0];
// Wherever a test here expects this record, it also expects an exit code of 0: losing the browser
// closes the application as an ordinary exit.
const std::string chrome_gone = "[CRITICAL] - Chrome unreachable. Closing application.";
// Used in two directions. Some cases feed it in as a command's error, and the download-wait case
// expects it back inside a WARNING, so it must match to the letter what an unreachable scripted
// browser reports.
const std::string refused =
    "Failed to connect to 127.0.0.1 port 9515 after 0 ms: Couldn't connect to server: "
    "Connection refused";

// The attempt's first look at the page after the alert: the date field's, or, waiting for
// the page, the script that fills the dates and presses Go.
std::string first_look() {
    // This is evaluated when the expected records are built and again when a case's arrange runs.
    // Both must see the same mode, or the command made to fail would differ from the one named in
    // the expected error.
    return fixed_pauses_under_test() ? "find" : "press";
}

// A table without rows and no_record are different answers. An export holding just its header
// gives table with 0 rows, while no_record comes from the portal's no-data alert and also from a
// browser that has gone away.
enum class Answer { table, empty, no_record, failed };

// The cases fill this with designated initialisers, which C++20 accepts only in declaration order,
// so moving a field here breaks the case list. Fields with a default may be left out of a case.
struct ChunkCase {
    // Becomes the test's name suffix through the generator at the end of the case list. GoogleTest
    // needs it unique and made of letters, digits and underscores.
    const char* name;
    // Runs once the session stands on the report page and before the extraction starts. It has no
    // default, and calling an empty std::function throws, so a case with nothing to arrange still
    // passes an empty lambda.
    std::function<void(FlowFixture&)> arrange;
    Trace expected;
    Answer answer;
    // Counts data rows without the header: the header-only export expects table with 0. Failed and
    // no_record cases rely on the same default, so they also prove that no rows leak out with
    // those answers.
    std::size_t rows = 0;
    // The do-nothing default lets the test call check without testing it first; an empty
    // std::function would throw std::bad_function_call.
    std::function<void(FlowFixture&)> check = [](FlowFixture&) {};
};

// GoogleTest finds this by argument-dependent lookup when it prints the parameter of a test.
// Without it, the message would show the raw bytes of the struct instead of the case's name.
std::ostream& operator<<(std::ostream& out, const ChunkCase& c) {
    return out << c.name;
}

Answer answer_of(const harvest::TableResult& result) {
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when Kind gains a value.
    switch (result.kind) {
        case harvest::TableResult::Kind::table:
            return Answer::table;
        case harvest::TableResult::Kind::empty:
            return Answer::empty;
        case harvest::TableResult::Kind::no_record:
            return Answer::no_record;
        case harvest::TableResult::Kind::failed:
            return Answer::failed;
    }
    // Reached only by a value outside the four enumerators; it counts as failed, so it cannot pass
    // for a table.
    return Answer::failed;
}

// GoogleTest builds a new fixture object for each parameter, so alerts, callbacks and failing
// commands set on the fixture's portal by one case do not carry over to the next.
class ChunkAttempts : public FlowFixture, public testing::WithParamInterface<ChunkCase> {};

// Calls extract_table_data directly for a single chunk, with no menu walk and no output file, so
// the trace holds what the attempts themselves did. The checks are EXPECTs, so a wrong trace still
// lets the answer, the row count and the leftover download be reported.
TEST_P(ChunkAttempts, AnswerTheChunk) {
    const ChunkCase& c = GetParam();
    start("outward,user,secret,01/04/2024,05/04/2024");
    hold_session("report:outward");
    c.arrange(*this);
    const harvest::TableResult result = gui_->extract_table_data(first_chunk.from, first_chunk.to);
    // Posted work has to run before the trace is compared: the shutdown in the browser-gone cases
    // is posted, and their expected exit of 0 depends on it.
    run_posts();
    expect_trace(c.expected);
    EXPECT_EQ(answer_of(result), c.answer);
    EXPECT_EQ(result.rows.size(), c.rows);
    // The download is read once and deleted; nothing is left for the next chunk.
    EXPECT_FALSE(fs::exists(downloads() / "CommonReport.xls"));
    c.check(*this);
}

// The alerts are used up one per press of Go on the first chunk. With a single entry the first Go
// is answered by an alert and the second goes through; three entries cover all three attempts.
void go_alerts(FlowFixture& f, std::vector<std::string> alerts) {
    f.portal_->go_alerts[first_chunk] = std::move(alerts);
}

// The pauses show how far an attempt got. chunk_export stands for one that reached the export,
// go_only for one that ended after Go, and a separate {1} for the extra pause after an alert was
// dismissed or a range refused. A range refused once therefore gives go_only, {1}, chunk_export.
// Attempts that fail at their first look at the page add no pauses at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChunkAttempts,
    testing::Values(
        ChunkCase{.name = "export_read_at_the_first_attempt",
                  .arrange = [](FlowFixture&) {},
                  .expected = {.records = {export_clicked, downloaded}, .pauses = chunk_export},
                  .answer = Answer::table,
                  .rows = 5,
                  .check =
                      [](FlowFixture& f) {
                          // Compares the whole list, so the order is fixed as well: both dates
                          // before Go, Go before Export, and no additional click on the way.
                          const Lines& actions = f.session_browser().actions;
                          EXPECT_EQ(actions, (Lines{"date from 01/04/2024", "date to 05/04/2024",
                                                    "click Go", "click Export"}));
                      }},
        ChunkCase{
            .name = "alert_open_at_the_start_is_dismissed",
            .arrange = [](FlowFixture& f) { f.session_browser().open_alert("Session ends soon"); },
            .expected = {.records = {"[WARNING] - Dismissed unexpected alert at start of "
                                     "attempt 1: Session ends soon",
                                     export_clicked, downloaded},
                         .pauses = cat({{1}, chunk_export})},
            .answer = Answer::table,
            .rows = 5},
        ChunkCase{.name = "no_record_alert_ends_the_chunk_without_an_export",
                  .arrange = [](FlowFixture& f) { go_alerts(f, {"No RECORD Found"}); },
                  .expected = {.records = {"[WARNING] - Alert detected after clicking Go (attempt "
                                           "1): No RECORD Found",
                                           "[INFO] - No records found alert. Aborting extraction "
                                           "for this period."},
                               .pauses = go_only},
                  .answer = Answer::no_record},
        ChunkCase{.name = "no_data_comes_before_more_than",
                  .arrange = [](FlowFixture& f) { go_alerts(f, {"No data for more than 5 days"}); },
                  .expected = {.records = {"[WARNING] - Alert detected after clicking Go (attempt "
                                           "1): No data for more than 5 days",
                                           "[INFO] - No records found alert. Aborting extraction "
                                           "for this period."},
                               .pauses = go_only},
                  .answer = Answer::no_record},
        ChunkCase{
            .name = "refused_range_is_entered_again",
            .arrange =
                [](FlowFixture& f) {
                    // Just one alert is queued, so the second Go is not refused and the export
                    // follows. That is why the expected records hold one warning, one retry line
                    // and a single Export click.
                    go_alerts(f, {"Date range should not be more than 5 days."});
                },
            .expected = {.records = {"[WARNING] - Alert detected after clicking Go (attempt 1): "
                                     "Date range should not be more than 5 days.",
                                     "[INFO] - Retrying date inputs...", export_clicked,
                                     downloaded},
                         .pauses = cat({go_only, {1}, chunk_export})},
            .answer = Answer::table,
            .rows = 5,
            .check =
                [](FlowFixture& f) {
                    // Both presses carry the same chunk: a refused range is entered again
                    // unchanged, neither shortened nor split.
                    EXPECT_EQ(f.portal_->go_clicks, (std::vector<Chunk>{first_chunk, first_chunk}));
                }},
        ChunkCase{
            .name = "range_refused_three_times_fails_the_chunk",
            .arrange =
                [](FlowFixture& f) {
                    // This wording lacks "more than" and still counts as a refused range. The
                    // retry line is logged after the third refusal too, although no fourth attempt
                    // follows. The chunk then fails with no attempt error and no saved page,
                    // because an alert was answered rather than an error raised.
                    go_alerts(f, {"5 days at most", "5 days at most", "5 days at most"});
                },
            .expected = {.records = {"[WARNING] - Alert detected after clicking Go (attempt 1): "
                                     "5 days at most",
                                     "[INFO] - Retrying date inputs...",
                                     "[WARNING] - Alert detected after clicking Go (attempt 2): "
                                     "5 days at most",
                                     "[INFO] - Retrying date inputs...",
                                     "[WARNING] - Alert detected after clicking Go (attempt 3): "
                                     "5 days at most",
                                     "[INFO] - Retrying date inputs..."},
                         .pauses = cat({go_only, {1}, go_only, {1}, go_only, {1}})},
            .answer = Answer::failed},
        ChunkCase{.name = "any_other_alert_after_go_lets_the_export_go_on",
                  .arrange = [](FlowFixture& f) { go_alerts(f, {"Report is being prepared"}); },
                  .expected = {.records = {"[WARNING] - Alert detected after clicking Go (attempt "
                                           "1): Report is being prepared",
                                           export_clicked, downloaded},
                               .pauses = chunk_export},
                  .answer = Answer::table,
                  .rows = 5},
        ChunkCase{.name = "export_that_never_arrives_fails_all_three_attempts",
                  .arrange = [](FlowFixture& f) { f.portal_->export_never = {first_chunk}; },
                  .expected = {.records = {export_clicked,
                                           attempt_error(1, "Excel export download timed out!"),
                                           saved_page("download"), export_clicked,
                                           attempt_error(2, "Excel export download timed out!"),
                                           saved_page("download", 2), export_clicked,
                                           attempt_error(3, "Excel export download timed out!"),
                                           saved_page("download", 3)},
                               .pauses = cat({chunk_export, chunk_export, chunk_export})},
                  .answer = Answer::failed,
                  .check =
                      [](FlowFixture& f) {
                          // Each attempt: the 30 s download wait, and 4.8 s of fixed pauses.
                          EXPECT_GE(
                              f.pauser_->elapsed,
                              std::chrono::seconds(fixed_pauses_under_test() ? 3 * 34 : 3 * 30));
                      }},
        ChunkCase{.name = "header_only_export_answers_the_header_alone",
                  .arrange = [](FlowFixture& f) { f.portal_->header_only = {first_chunk}; },
                  .expected = {.records = {export_clicked, downloaded}, .pauses = chunk_export},
                  .answer = Answer::table},
        ChunkCase{
            .name = "date_fields_missing_fail_each_attempt_after_10_s",
            .arrange = [](FlowFixture& f) { f.show_in_session("blank"); },
            .expected = {.records = {attempt_error(1, "timed out after 10000 ms"),
                                     saved_page("chunk"),
                                     attempt_error(2, "timed out after 10000 ms"),
                                     saved_page("chunk", 2),
                                     attempt_error(3, "timed out after 10000 ms"),
                                     saved_page("chunk", 3)}},
            .answer = Answer::failed,
            .check =
                [](FlowFixture& f) { EXPECT_EQ(f.pauser_->elapsed, std::chrono::seconds(30)); }},
        ChunkCase{
            .name = "alert_left_by_a_failed_attempt_is_handled_in_its_failure_branch",
            .arrange =
                [](FlowFixture& f) {
                    // Both settings are needed: the missing file makes the wait time out, and the
                    // alert opened by the Export click is still there when the failure is handled.
                    // The callback runs at each click, so all three attempts meet an alert of
                    // their own. The expected order is the error, then the alert, then the saved
                    // page, since an open alert blocks most WebDriver commands.
                    f.portal_->export_never = {first_chunk};
                    f.portal_->on_export_click = [](ScriptedBrowser& browser) {
                        browser.open_alert("Export failed");
                    };
                },
            .expected = {.records = {export_clicked,
                                     attempt_error(1, "Excel export download timed out!"),
                                     "[WARNING] - Handled alert in exception block (attempt 1): "
                                     "Export failed",
                                     saved_page("download"), export_clicked,
                                     attempt_error(2, "Excel export download timed out!"),
                                     "[WARNING] - Handled alert in exception block (attempt 2): "
                                     "Export failed",
                                     saved_page("download", 2), export_clicked,
                                     attempt_error(3, "Excel export download timed out!"),
                                     "[WARNING] - Handled alert in exception block (attempt 3): "
                                     "Export failed",
                                     saved_page("download", 3)},
                         .pauses = cat({chunk_export, {1}, chunk_export, {1}, chunk_export, {1}})},
            .answer = Answer::failed},
        ChunkCase{.name = "browser_gone_during_the_download_wait_warns_when_saving_then_shuts_down",
                  .arrange =
                      [](FlowFixture& f) {
                          // The browser goes away on the click itself, so no file arrives, yet the
                          // download wait runs to its end before anything notices. The loss then
                          // shows up when the page is to be saved: a WARNING, the shutdown, and no
                          // second attempt. The answer is no_record, not failed.
                          f.portal_->on_export_click = [](ScriptedBrowser& browser) {
                              browser.go_unreachable();
                          };
                      },
                  .expected = {.records = {export_clicked,
                                           attempt_error(1, "Excel export download timed out!"),
                                           "[WARNING] - Could not save the page for diagnosis "
                                           "(download): the browser did not answer: alert_text "
                                           "http://127.0.0.1:9515: " +
                                               refused,
                                           chrome_gone},
                               .pauses = chunk_export,
                               .exits = {0}},
                  .answer = Answer::no_record},
        ChunkCase{.name = "browser_gone_at_the_start_posts_the_shutdown",
                  .arrange = [](FlowFixture& f) { f.session_browser().go_unreachable(); },
                  .expected = {.records = {chrome_gone}, .exits = {0}},
                  .answer = Answer::no_record},
        ChunkCase{.name = "browser_gone_after_go_posts_the_shutdown",
                  .arrange =
                      [](FlowFixture& f) {
                          ScriptedBrowser& browser = f.session_browser();
                          // Capturing the reference by reference binds to the browser object, not
                          // to the local name, so the callback stays valid after arrange has
                          // returned. The loss is noticed after the pause that follows Go, hence
                          // go_only and no attempt error in the expected trace.
                          browser.element("Go").on_click = [&browser] { browser.go_unreachable(); };
                      },
                  .expected = {.records = {chrome_gone}, .pauses = go_only, .exits = {0}},
                  .answer = Answer::no_record},
        ChunkCase{
            .name = "refused_connection_in_an_attempt_posts_the_shutdown",
            .arrange =
                [](FlowFixture& f) {
                    // The browser still answers other commands here; the error text alone has to
                    // be recognised. "Connection refused" in it ends the chunk after attempt 1,
                    // with the shutdown in place of a saved page and further attempts.
                    f.session_browser().failing_commands[first_look()] =
                        first_look() + ": " + refused;
                },
            .expected = {.records = {attempt_error(1, first_look() + ": " + refused), chrome_gone},
                         .exits = {0}},
            .answer = Answer::no_record},
        ChunkCase{.name = "grave_error_without_refused_is_an_ordinary_failure",
                  .arrange =
                      [](FlowFixture& f) {
                          // The counterpart of the refused connection: the same command fails, and
                          // its text even names Chrome as crashed, but without the refusal it is
                          // treated like any other error. The failure stays in place, so all three
                          // attempts run, each saving its page.
                          f.session_browser().failing_commands[first_look()] =
                              "javascript error: Chrome crashed";
                      },
                  .expected = {.records = {attempt_error(1, "javascript error: Chrome crashed"),
                                           saved_page("chunk"),
                                           attempt_error(2, "javascript error: Chrome crashed"),
                                           saved_page("chunk", 2),
                                           attempt_error(3, "javascript error: Chrome crashed"),
                                           saved_page("chunk", 3)}},
                  .answer = Answer::failed}),
    [](const testing::TestParamInfo<ChunkCase>& info) { return std::string(info.param.name); });

// --- the ends of a harvest ---

Lines processing(const std::string& family, const std::vector<Chunk>& chunks) {
    Lines lines;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        // The index is shown from 1 and the family appears as passed in, so callers give it in
        // capitals. For outward the first line is "Processing OUTWARD (1/3): 01/04/2024 to
        // 05/04/2024...".
        lines.push_back("Processing " + family + " (" + std::to_string(i + 1) + "/" +
                        std::to_string(chunks.size()) + "): " + chunks[i].from + " to " +
                        chunks[i].to + "...");
    }
    return lines;
}

// Drives the whole harvest from the main menu, so the walk to the report page, the files, the
// progress and the closing of the window are covered, unlike in ChunkAttempts. The portal and the
// data folder are usable before run(), which is where the tests put their alerts, missing exports
// and older files.
class HarvestEnds : public FlowFixture {
  protected:
    // The run line is family, user, password, first day, last day. run_posts() comes last so that
    // posted updates and a posted exit are in the trace when the test reads it.
    void run(const std::string& run_line) {
        start(run_line);
        hold_session("mainmenu");
        gui_->run_report_download();
        run_posts();
    }
    // Takes the family in lower case, as in the file name, and returns the raw content, so
    // comparisons cover header, quoting and line ends as well as values.
    std::string csv(const std::string& family) const {
        return read_file(data_folder() / ("ewaybill_" + family + ".csv"));
    }
};

// The reference for a clean run: one menu walk, an Export and a download per chunk, the CSV saved
// before the workbook, then the exit. Progress stays at 99 after the third chunk and reaches 100
// with the completion.
TEST_F(HarvestEnds, EveryChunkFetchedWritesTheFileAndCloses) {
    run("outward,user,secret,01/04/2024,12/04/2024");
    const auto chunks = april_chunks("outward");
    expect_trace({.statuses = cat({{"Preparing report extraction..."},
                                   processing("OUTWARD", chunks),
                                   {"Download Completed Successfully!"}}),
                  .records = {menu_first, export_clicked, downloaded, export_clicked, downloaded,
                              export_clicked, downloaded,
                              "[INFO] - outward report saved: ~/Orvane/ewaybill_outward.csv",
                              "[INFO] - outward workbook saved: ~/Orvane/ewaybill_outward.xlsx"},
                  .progress = {73, 86, 99, 100},
                  .pauses = cat({menu_walk, chunk_export, chunk_export, chunk_export}),
                  .exits = {0}});
    // The three exports become one file: a single header, then the rows in chunk order.
    EXPECT_EQ(csv("outward"), csv_bytes(ScriptedPortal::header(), rows_of(*portal_, chunks)));
    // A workbook is a zip archive.
    EXPECT_EQ(read_file(data_folder() / "ewaybill_outward.xlsx").substr(0, 2), "PK");
}

// The portal adds a column from the second chunk on: that chunk's WARNING comes once, as it is
// stored, and the file has the column where the portal put it, empty in the first chunk's rows.
TEST_F(HarvestEnds, AColumnAddedMidRangeIsNamedOnceAndKeptUnderItsName) {
    // Replaces the portal's download for the later chunks; the first chunk returns early and keeps
    // the ordinary columns. The stream is a temporary, so the file is flushed and closed before
    // the callback returns and the download is read. The number is "9" plus the day: the chunk
    // from 06/04/2024 gives 906, the one from 11/04/2024 gives 911.
    portal_->on_export = [this](ScriptedBrowser&, const Chunk& chunk) {
        if (chunk.from == "01/04/2024") {
            return;
        }
        std::ofstream(downloads() / "CommonReport.xls", std::ios::binary)
            << "<html><body><table><tr><th>EWB No</th><th>Ship-To GSTIN</th><th>EWB Date</th>"
               "<th>Party, Name</th><th>Value</th></tr><tr><td>9"
            << chunk.from.substr(0, 2) << "</td><td>27AAACS1234F1Z5</td><td>" << chunk.from
            << "</td><td>P</td><td>1.00</td></tr></table></body></html>";
    };
    run("outward,user,secret,01/04/2024,12/04/2024");
    const auto chunks = april_chunks("outward");
    const Lines records = trace().records;
    const std::string warning =
        "[WARNING] - Report columns changed in outward from 06/04/2024 to 10/04/2024: added "
        "\"Ship-To GSTIN\"";
    // Counts by a fragment rather than the full text, so a second warning naming the third chunk,
    // which has the same added column, would be caught too.
    EXPECT_EQ(std::count_if(records.begin(), records.end(),
                            [](const std::string& record) {
                                return record.find("Report columns changed") != std::string::npos;
                            }),
              1);
    const auto at = std::find(records.begin(), records.end(), warning);
    ASSERT_NE(at, records.end());
    // Two Export clicks come before the warning: it appears after the second chunk was exported
    // and before the third is, not in a summary at the end.
    EXPECT_EQ(std::count(records.begin(), at, export_clicked), 2);

    std::vector<std::vector<std::string>> rows;
    // Each row is a copy, so it can be widened in place. Index 1 is where the new column sits in
    // the later header, between "EWB No" and "EWB Date"; the empty value keeps the old dates under
    // their own heading.
    for (auto row : rows_of(*portal_, {chunks[0]})) {
        row.insert(row.begin() + 1, "");
        rows.push_back(std::move(row));
    }
    rows.push_back({"906", "27AAACS1234F1Z5", "06/04/2024", "P", "1.00"});
    rows.push_back({"911", "27AAACS1234F1Z5", "11/04/2024", "P", "1.00"});
    EXPECT_EQ(csv("outward"),
              csv_bytes({"EWB No", "Ship-To GSTIN", "EWB Date", "Party, Name", "Value"}, rows));
}

// A chunk that fails all its attempts does not stop the harvest: the third chunk is still fetched,
// and the failed one counts as a progress step. What changes is the end, with an error status, a
// list of the missing chunks and a window that stays open.
TEST_F(HarvestEnds, FailedChunkKeepsTheWindowOpenAndTheOtherRows) {
    portal_->export_never = {{"outward", "06/04/2024", "10/04/2024"}};
    run("outward,user,secret,01/04/2024,12/04/2024");
    const auto chunks = april_chunks("outward");
    // this-> is required: the local variable is already in scope in its own initialiser and hides
    // the member function of the same name.
    const Trace trace = this->trace();
    EXPECT_EQ(trace.statuses,
              cat({{"Preparing report extraction..."},
                   processing("OUTWARD", chunks),
                   {"Download finished with errors: 1 date chunk(s) failed. See the log."}}));
    EXPECT_EQ(trace.progress, (std::vector<int>{73, 86, 99, 100}));
    // Guards the iterator arithmetic below, since end() - 3 is undefined on a shorter list. The
    // records before those three belong to the chunks and their failed attempts.
    ASSERT_GE(trace.records.size(), 3u);
    EXPECT_EQ(Lines(trace.records.end() - 3, trace.records.end()),
              (Lines{"[INFO] - outward report saved: ~/Orvane/ewaybill_outward.csv",
                     "[INFO] - outward workbook saved: ~/Orvane/ewaybill_outward.xlsx",
                     "[ERROR] - Failed date chunks (1): outward 06/04/2024 to 10/04/2024"}));
    EXPECT_TRUE(trace.exits.empty());
    // The rows of chunks 1 and 3 go to the ordinary file, not to a partial one; the gap is
    // reported in the log alone.
    EXPECT_EQ(csv("outward"),
              csv_bytes(ScriptedPortal::header(), rows_of(*portal_, {chunks[0], chunks[2]})));
    // The button that fetches the missing chunk again, with the keyboard focus.
    ASSERT_NE(gui_->window().retryButton(), nullptr);
    EXPECT_EQ(gui_->window().retryButton()->text(), "Retry failed chunks");
    EXPECT_EQ(gui_->window().mainwindow()->focusWidget(), gui_->window().retryButton());
}

TEST_F(HarvestEnds, WorkbookThatCannotBeWrittenKeepsTheCsvAndTheWindowOpen) {
    // A folder where the workbook should go: renaming over it fails.
    fs::create_directories(data_folder() / "ewaybill_outward.xlsx" / "in the way");
    run("outward,user,secret,01/04/2024,05/04/2024");
    const Trace trace = this->trace();
    EXPECT_EQ(trace.statuses.back(),
              "Download finished with errors: the Excel workbook could not be written. See the "
              "log.");
    EXPECT_TRUE(trace.exits.empty());
    ASSERT_FALSE(trace.records.empty());
    // Compares the beginning only, because the rest of the message is the reason for the failure
    // and its wording can differ between systems.
    EXPECT_TRUE(trace.records.back().starts_with(
        "[ERROR] - Could not write workbook ~/Orvane/ewaybill_outward.xlsx: "))
        << trace.records.back();
    EXPECT_EQ(csv("outward"),
              csv_bytes(ScriptedPortal::header(), rows_of(*portal_, {april_chunks("outward")[0]})));
    // No chunk is missing here, so there is nothing to fetch again and no retry button, although
    // the window stays open as it does after a failed chunk.
    EXPECT_EQ(gui_->window().retryButton(), nullptr);
}

// One run shows both sides: outward is complete and loses its old partial file, while inward
// misses its second chunk and keeps it. The content is compared as well, so rewriting the inward
// file would also fail the test.
TEST_F(HarvestEnds, CompleteFileRemovesAnEarlierPartialOneAndAnIncompleteOneDoesNot) {
    std::ofstream(data_folder() / "ewaybill_outward.partial.csv") << "earlier";
    std::ofstream(data_folder() / "ewaybill_inward.partial.csv") << "earlier";
    portal_->export_never = {{"inward", "06/04/2024", "10/04/2024"}};
    run("all,user,secret,01/04/2024,12/04/2024");
    EXPECT_FALSE(fs::exists(data_folder() / "ewaybill_outward.partial.csv"));
    EXPECT_EQ(read_file(data_folder() / "ewaybill_inward.partial.csv"), "earlier");
    const Lines records = this->records();
    EXPECT_NE(std::find(records.begin(), records.end(),
                        "[INFO] - Removed the partial file of an earlier run: "
                        "~/Orvane/ewaybill_outward.partial.csv"),
              records.end());
}

TEST_F(HarvestEnds, QuietChunkCountsOneStepAndTheFamilyGoesOn) {
    // The whole second chunk of outward has no rows: the portal says so after Go.
    portal_->go_alerts[{"outward", "06/04/2024", "10/04/2024"}] = {"No Record Found"};
    run("all,user,secret,01/04/2024,12/04/2024");
    const Trace trace = this->trace();
    // Three families of three chunks make nine steps. The values fit 60 + 40 * i / 9 rounded down:
    // step 1 gives 64, step 5 gives 82, and step 9 is held at 99 until completion brings 100. The
    // quiet chunk is step 2 and takes its 68 like the others.
    EXPECT_EQ(trace.progress, (std::vector<int>{64, 68, 73, 77, 82, 86, 91, 95, 99, 100}));
    EXPECT_NE(std::find(trace.records.begin(), trace.records.end(),
                        "[INFO] - No records found for outward in chunk 06/04/2024 to "
                        "10/04/2024."),
              trace.records.end());
    EXPECT_EQ(trace.statuses.back(), "Download Completed Successfully!");
    EXPECT_EQ(trace.exits, (std::vector<int>{0}));
    for (const std::string family : {"outward", "inward", "others"}) {
        auto chunks = april_chunks(family);
        if (family == "outward") {
            // rows_of() is asked for the expected rows per chunk, so the quiet second chunk has to
            // be taken out for outward; the other two families keep all three.
            chunks.erase(chunks.begin() + 1);
        }
        EXPECT_EQ(csv(family), csv_bytes(ScriptedPortal::header(), rows_of(*portal_, chunks)))
            << family;
    }
}

// All three chunks are header-only, so there are tables but no rows. That is a success, hence the
// exit of 0, yet an older file with data must not be replaced by a bare header.
TEST_F(HarvestEnds, FamilyWithoutRowsWritesNoFileAndLeavesAnOlderOne) {
    std::ofstream(data_folder() / "ewaybill_inward.csv") << "older";
    for (const auto& chunk : april_chunks("inward")) {
        portal_->header_only.insert(chunk);
    }
    run("inward,user,secret,01/04/2024,12/04/2024");
    EXPECT_EQ(csv("inward"), "older");
    EXPECT_EQ(this->trace().exits, (std::vector<int>{0}));
}

// An empty password is the keyring's, and a logged-in browser never asks for it: the family
// is still the one named, and the other families' files stay as they were.
TEST_F(HarvestEnds, EmptyPasswordFetchesOnlyTheFamilyNamed) {
    std::ofstream(data_folder() / "ewaybill_inward.csv") << "older inward";
    std::ofstream(data_folder() / "ewaybill_others.csv") << "older others";
    // The two adjacent commas hold the place of the empty password, so the dates stay in the
    // fourth and fifth fields.
    run("outward,GSTUSER01,,01/04/2024,12/04/2024");
    EXPECT_EQ(csv("outward"),
              csv_bytes(ScriptedPortal::header(), rows_of(*portal_, april_chunks("outward"))));
    EXPECT_EQ(csv("inward"), "older inward");
    EXPECT_EQ(csv("others"), "older others");
}

TEST_F(HarvestEnds, NoChunksStillOpensEachReportPageAndCompletes) {
    // The first day lies after the last, which gives no chunks for any of the three families. With
    // no steps to count, progress goes straight to 100.
    run("all,user,secret,10/04/2024,09/04/2024");
    expect_trace(
        {.statuses = {"Preparing report extraction...", "Download Completed Successfully!"},
         .records = {menu_first, menu_first, menu_first},
         .progress = {100},
         .pauses = cat({menu_walk, menu_walk, menu_walk}),
         .exits = {0}});
    EXPECT_FALSE(fs::exists(data_folder() / "ewaybill_outward.csv"));
}

TEST_F(HarvestEnds, ReportPageThatCannotBeOpenedStopsTheHarvest) {
    // Without the menu the harvest stops before its first chunk. Nothing was fetched, so the
    // closing record names no partial file and lists all three chunks as missing, and the expected
    // trace holds neither progress nor an exit.
    portal_->menu_present = false;
    start("outward,user,secret,01/04/2024,12/04/2024");
    hold_session("mainmenu");
    gui_->run_report_download();
    run_posts();
    expect_trace({.statuses = {"Preparing report extraction...",
                               "Download stopped with errors. See the log."},
                  .records = cat({outward_menu_missing,
                                  {"[ERROR] - The harvest stopped: None of the elements matching "
                                   "XPaths were found.",
                                   "[ERROR] - The harvest ended early: no rows of outward were "
                                   "fetched; it lacks the date chunks: 01/04/2024 to 05/04/2024; "
                                   "06/04/2024 to 10/04/2024; 11/04/2024 to 12/04/2024"}}),
                  .pauses = {2, 2}});
}

TEST_F(HarvestEnds, BrowserGoneMidHarvestPostsTheShutdown) {
    start("outward,user,secret,01/04/2024,12/04/2024");
    hold_session("mainmenu");
    // The driver goes away once the first chunk's export has been saved.
    portal_->on_export = [](ScriptedBrowser& browser, const Chunk&) { browser.go_unreachable(); };
    // Stands for an earlier complete result that a broken-off run must not overwrite; the test
    // reads it back at the end.
    std::ofstream(data_folder() / "ewaybill_outward.csv") << "complete, from an earlier run";
    gui_->run_report_download();
    run_posts();
    const Trace trace = this->trace();
    ASSERT_FALSE(trace.records.empty());
    EXPECT_NE(std::find(trace.records.begin(), trace.records.end(), chrome_gone),
              trace.records.end());
    // A single exit, although the loss is met in the middle of a harvest that still has files and
    // records to write.
    EXPECT_EQ(trace.exits, (std::vector<int>{0}));
    // The shutdown was the last thing the window took.
    EXPECT_EQ(trace.statuses.back(), processing("OUTWARD", april_chunks("outward"))[1]);
    // The rows fetched before go to the partial file, beside the complete file of before.
    EXPECT_EQ(trace.records.back(),
              "[ERROR] - The harvest ended early: ~/Orvane/ewaybill_outward.partial.csv holds the "
              "rows fetched so far; it lacks the date chunks: 06/04/2024 to 10/04/2024; "
              "11/04/2024 to 12/04/2024");
    // Holds the first chunk alone. The second is listed as missing, so a chunk cut short by the
    // lost browser is not mistaken for one without records.
    EXPECT_EQ(read_file(data_folder() / "ewaybill_outward.partial.csv"),
              csv_bytes(ScriptedPortal::header(), rows_of(*portal_, {first_chunk})));
    EXPECT_EQ(csv("outward"), "complete, from an earlier run");
}

}  // namespace
}  // namespace flowtest
