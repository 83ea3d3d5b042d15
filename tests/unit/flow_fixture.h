#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "flow/ewaybill_gui.h"
#include "flow_scripted_browser.h"
#include "flow_scripted_portal.h"
#include "keyring/password_store.h"
#include "log_capture.h"
#include "portal/browser_launcher.h"
#include "portal/pauser.h"

namespace flowtest {

using Pauses = std::vector<double>;
using Lines = std::vector<std::string>;

// Records every fixed pause and runs every wait on a clock that moves only when the flow
// pauses or a wait polls. A wait for the page is recorded under the length of the fixed pause
// it stands for, so a run shows the same pauses whichever way it waits.
class RecordingPauser final : public portal::Pauser {
  public:
    RecordingPauser();
    void pause(double seconds) override;
    void settle(double seconds, const portal::PageCondition& answered) override;
    const platform::Clock& clock() const override { return clock_; }

    Pauses pauses;
    // What each wait for the page waited for, in order (waits only, not fixed pauses).
    Lines waited_for;
    // How far the fake clock has moved, pauses and polls together.
    std::chrono::milliseconds elapsed{0};

  private:
    platform::Clock clock_;
};

// A keyring in memory: entries by "{username}@{base}", reachable or not. The real keyring can
// block until the person unlocks it, so a call on the GUI thread would freeze the window: such
// a call is refused (as out of reach) and recorded, and the fixture fails the test.
class MemoryKeyring final : public keyring::PasswordStore {
  public:
    keyring::PasswordLookup read(const std::string& username, const std::string& base) override;
    std::optional<std::string> store(const std::string& username, const std::string& base,
                                     const std::string& password) override;

    std::map<std::string, std::string> entries;
    bool reachable = true;
    int reads = 0;
    // "read KEY" or "store KEY", for each call made on the GUI thread.
    std::vector<std::string> gui_thread_calls;

  private:
    bool refused_on_gui_thread(const std::string& call);
    std::mutex mutex_;
};

// Answers the port probe as a case says and opens scripted browsers on the portal.
class ScriptedLauncher final : public portal::BrowserLauncher {
  public:
    explicit ScriptedLauncher(ScriptedPortal& portal) : portal_(portal) {}

    bool debugger_port_open() override { return port_open; }
    std::shared_ptr<webdriver::Browser> open(const std::string& driver_path,
                                             const webdriver::ChromeOptions& options) override;

    bool port_open = false;
    std::string attached_page = "blank";  // what an attached Chrome shows
    // Errors of the next opens, in turn ("" opens); after them every open succeeds.
    std::vector<std::string> open_errors;
    // Run on every browser it opens, before the flow sees it.
    std::function<void(ScriptedBrowser&)> prepare;
    struct Opened {
        std::string driver_path;
        webdriver::ChromeOptions options;
        std::shared_ptr<ScriptedBrowser> browser;  // empty when the open failed
    };
    std::vector<Opened> opened;

  private:
    ScriptedPortal& portal_;
};

// What one run showed and did: the window's statuses and progress values, the log records
// (without time stamps, the home folder written as ~), the fixed pauses, the exits and the
// dialogs.
struct Trace {
    Lines statuses;
    Lines records;
    std::vector<int> progress;
    Pauses pauses;
    std::vector<int> exits;
    Lines dialogs;  // "title: text"
};

// The way of waiting that this run of the flow tests uses: FLOW_TEST_WAITS=fixed runs every
// table with the fixed pauses, anything else with the waits for the page.
bool fixed_pauses_under_test();

// One run of the real flow methods in-process: a home folder of its own with the run file,
// the object built without worker, event loop or real exit, and what the window, the log,
// the pauser and the browsers saw. Its parts are open to the tables' cases.
class FlowFixture : public testing::Test {
  public:
    void SetUp() override;
    void TearDown() override;

    // Writes the run file and builds the application object.
    void start(const std::string& run_line, bool headless = false);
    // Runs what the flow posted to the window, as the event loop would.
    void run_posts();
    // Runs a flow step on a worker thread of its own while this (the GUI) thread runs the posts,
    // as the program does; returns once the step has returned and its posts have run.
    void on_worker(const std::function<void()>& step);

    // Log records since the object was built, without their time stamps ("[INFO] - ...").
    Lines records() const;
    Trace trace() const;
    // Compares each part of the trace with the expected one.
    void expect_trace(const Trace& expected) const;
    std::string home_text(const std::string& text) const;
    // The browser a launch or attach opened (the first by default).
    ScriptedBrowser& opened_browser(std::size_t index = 0);
    // A session held before the flow starts, as after a rejected OTP.
    std::shared_ptr<ScriptedBrowser> hold_session(const std::string& page);
    // Shows the page in the session the application holds.
    void show_in_session(const std::string& page);
    ScriptedBrowser& session_browser();

    std::filesystem::path home_;
    std::filesystem::path data_folder() const { return home_ / "Orvane"; }
    std::filesystem::path downloads() const { return home_ / "Downloads"; }

    std::unique_ptr<ScriptedPortal> portal_;
    std::shared_ptr<RecordingPauser> pauser_;
    std::shared_ptr<ScriptedLauncher> launcher_;
    std::shared_ptr<MemoryKeyring> keyring_;
    std::unique_ptr<LogCapture> log_;
    std::unique_ptr<EWaybillGUI> gui_;

    Lines statuses;
    std::vector<int> progress;
    std::vector<int> exits;
    Lines dialogs;

  protected:
    std::size_t log_start_ = 0;  // where the log stood once the object was built

  private:
    std::string saved_home_;
    int argc_ = 1;
    char program_[32] = "/opt/ewaybill/bin/ewaybill";
    char* argv_[2] = {program_, nullptr};
};

// The fixed time the flow's saved pages are named by: 30/04/2024 10:15:02, local time.
std::chrono::system_clock::time_point saving_time();
// The record of the n-th page of `step` saved at that time.
std::string saved_page(const std::string& step, int n = 1);

// Pause sequences that recur in the tables.
Pauses cat(std::initializer_list<Pauses> parts);
Lines cat(std::initializer_list<Lines> parts);
inline const Pauses fill_login = {0.2, 0.2, 0.2, 0.2};  // two fields, each 0.2 s twice
inline const Pauses open_portal = {2.5, 3};             // home page, then login page
// Main menu, then three menu levels, each click 0.1 s after its scroll.
inline const Pauses menu_walk = {2, 0.1, 0.2, 0.1, 0.2, 0.1, 0.5};
// Two dates, Go, the 4 s after Go, the export click. Waiting for the page, one script fills the
// dates and presses Go and another clicks Export: only the wait after Go is left.
inline const Pauses chunk_export =
    fixed_pauses_under_test() ? Pauses{0.2, 0.2, 0.1, 4, 0.3} : Pauses{4};
// The same up to the 4 s after Go.
inline const Pauses go_only = fixed_pauses_under_test() ? Pauses{0.2, 0.2, 0.1, 4} : Pauses{4};

// Statuses and log records that recur in the tables.
inline const Lines quick_harvest = {"Preparing report extraction...",
                                    "Download Completed Successfully!"};
inline const std::string menu_first = "[INFO] - Navigating to main menu homepage first...";
// Outward's report page that could not be opened in either walk: both walks' records, up to
// the saved page.
inline const Lines outward_menu_missing = {
    menu_first,
    "[WARNING] - Could not open the outward report page (try 1): None of the elements matching "
    "XPaths were found.",
    menu_first,
    "[INFO] - Saved the page for diagnosis: ~/Orvane/diagnostics/"
    "20240430-101502-menu.html"};
inline const std::string leaving_reports_page =
    "[INFO] - Currently on a reports page, navigating to main menu first...";
inline const std::string export_clicked =
    "[INFO] - Clicked 'Export to Excel' button. Waiting for download...";
inline const std::string downloaded =
    "[INFO] - Successfully downloaded Excel file: ~/Downloads/CommonReport.xls";
// A harvest of one day, 09/04/2024, of outward supplies: one chunk, written to both files.
inline const Lines one_day_harvest = {"Preparing report extraction...",
                                      "Processing OUTWARD (1/1): 09/04/2024 to 09/04/2024...",
                                      "Download Completed Successfully!"};
// The end status's line and the log record of a run that keeps the record, when nothing
// changed since the last fetch.
inline const std::string no_changes_line =
    "\nChanges since the last fetch: 0 (ewaybill_changes.csv)";
inline const std::string no_changes_saved =
    "[INFO] - Changes since the last fetch: 0 (~/Orvane/ewaybill_changes.csv)";
inline const Lines one_day_harvest_recorded = {
    "Preparing report extraction...", "Processing OUTWARD (1/1): 09/04/2024 to 09/04/2024...",
    "Download Completed Successfully!" + no_changes_line};
inline const Lines one_day_saved = {
    export_clicked, downloaded, "[INFO] - outward report saved: ~/Orvane/ewaybill_outward.csv",
    "[INFO] - outward workbook saved: ~/Orvane/ewaybill_outward.xlsx"};
std::string attempt_error(int n, const std::string& error);

// The chunks of a run from 01/04/2024 to `last_day` April 2024, five days each.
std::vector<Chunk> april_chunks(const std::string& family, int last_day = 12);
// The rows that the portal exports for these chunks, in order.
std::vector<std::vector<std::string>> rows_of(const ScriptedPortal& portal,
                                              const std::vector<Chunk>& chunks);
// The first `count` things the program did in a browser, or all when it did fewer.
Lines first_actions(const ScriptedBrowser& browser, std::size_t count);

// The CSV file's bytes for these rows, as the harvest writes them.
std::string csv_bytes(const std::vector<std::string>& header,
                      const std::vector<std::vector<std::string>>& rows);
std::string read_file(const std::filesystem::path& path);

}  // namespace flowtest
