// The page of a failed step, saved for diagnosis: what the pair holds, what keeps it from
// being saved, and the failures of the harvest that leave one.
#include <sys/stat.h>
#include <QImage>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "flow_fixture.h"

namespace flowtest {
namespace {

namespace fs = std::filesystem;

// From after to: no date chunks.
constexpr const char* quick_run = "outward,user,pa&ss\"word,10/04/2024,09/04/2024";
const std::string not_saved = "[WARNING] - Could not save the page for diagnosis ";

class PageDiagnosis : public FlowFixture {
  protected:
    fs::path folder() const { return data_folder() / "diagnostics"; }
    // The file names in the diagnostics folder; none when it is missing.
    std::set<std::string> saved() const {
        std::set<std::string> names;
        std::error_code missing;
        for (fs::directory_iterator it(folder(), missing), end; !missing && it != end; ++it) {
            names.insert(it->path().filename().string());
        }
        return names;
    }
    static std::set<std::string> pairs(const std::vector<std::string>& stems) {
        std::set<std::string> names;
        for (const auto& stem : stems) {
            names.insert("20240430-101502-" + stem + ".html");
            names.insert("20240430-101502-" + stem + ".png");
        }
        return names;
    }
    std::string html(const std::string& stem) const {
        return read_file(folder() / ("20240430-101502-" + stem + ".html"));
    }
};

TEST_F(PageDiagnosis, SavesThePageSourceAndAScreenshotWithoutTouchingThePage) {
    start(quick_run);
    hold_session("report:outward");
    gui_->save_page_for_diagnosis("chunk");
    expect_trace({.records = {saved_page("chunk")}});
    EXPECT_EQ(saved(), pairs({"chunk"}));

    const std::string source = html("chunk");
    EXPECT_TRUE(source.starts_with(std::string("<html>") + ScriptedBrowser::page_marker)) << source;
    EXPECT_NE(source.find("data-address=\"" + ScriptedPortal::address("report:outward") + "\""),
              std::string::npos)
        << source;
    QImage picture;
    ASSERT_TRUE(
        picture.load(QString::fromStdString((folder() / "20240430-101502-chunk.png").string())));
    EXPECT_EQ(picture.size(), QSize(64, 48));
    EXPECT_TRUE(session_browser().actions.empty());
    // The taxpayer's pages are for the folder's owner alone.
    EXPECT_EQ(fs::status(folder()).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
}

TEST_F(PageDiagnosis, AnOlderFolderIsMadePrivateAndEachFileIsCreatedForTheOwnerAlone) {
    // A folder from an older version, open to others; nothing masked, so every mode seen
    // is the one the program gave.
    fs::create_directories(folder());
    fs::permissions(folder(), fs::perms(0777));
    const mode_t saved_mask = ::umask(0);
    start(quick_run);
    hold_session("report:outward");
    gui_->save_page_for_diagnosis("chunk");
    gui_->save_page_for_diagnosis("chunk");
    ::umask(saved_mask);
    EXPECT_EQ(saved(), pairs({"chunk", "chunk-2"}));
    EXPECT_EQ(fs::status(folder()).permissions(), fs::perms::owner_all);
    for (const auto& name : saved()) {
        EXPECT_EQ(fs::status(folder() / name).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write)
            << name;
    }
}

TEST_F(PageDiagnosis, FolderKeepsTheFortyNewestFiles) {
    fs::create_directories(folder());
    // 20 pairs from earlier runs, the first the oldest.
    for (int pair = 0; pair < 20; ++pair) {
        const std::string stem = "20240429-1000" + std::to_string(10 + pair) + "-chunk";
        for (const char* extension : {".html", ".png"}) {
            std::ofstream(folder() / (stem + extension)) << "earlier";
            fs::last_write_time(folder() / (stem + extension),
                                fs::file_time_type::clock::now() - std::chrono::hours(100 - pair));
        }
    }
    start(quick_run);
    hold_session("report:outward");
    gui_->save_page_for_diagnosis("menu");
    const std::set<std::string> left = saved();
    EXPECT_EQ(left.size(), 40u);
    EXPECT_TRUE(left.contains("20240430-101502-menu.html"));
    EXPECT_TRUE(left.contains("20240430-101502-menu.png"));
    EXPECT_FALSE(left.contains("20240429-100010-chunk.html"));
    EXPECT_FALSE(left.contains("20240429-100010-chunk.png"));
    EXPECT_TRUE(left.contains("20240429-100011-chunk.html"));
}

TEST_F(PageDiagnosis, PasswordAndTypedCaptchaAndOtpAreBlankedOut) {
    start(quick_run);
    hold_session("login");
    portal_->after_login = "otp";
    gui_->submit_captcha_code(" x7Kq ");
    // The portal's next page shows all three back, and an alert that stops the submission.
    ScriptedBrowser& browser = session_browser();
    browser.element("btnsubmit").on_click = [&browser] {
        browser.show("https://portal.test/Echo.aspx",
                     {Element{.name = "echo", .value = "pa&ss\"word x7Kq 135790"}});
        browser.open_alert("OTP expired");
    };
    gui_->submit_otp_code("135790");
    run_posts();

    const Trace trace = this->trace();
    ASSERT_FALSE(trace.records.empty());
    EXPECT_EQ(trace.records.back(), saved_page("otp"));
    const std::string source = html("otp");
    EXPECT_NE(source.find("name=\"echo\" value=\"******** ******** ********\""), std::string::npos)
        << source;
    for (const char* secret : {"pa&ss", "pa&amp;ss", "x7Kq", "135790"}) {
        EXPECT_EQ(source.find(secret), std::string::npos) << secret << " in " << source;
    }
}

TEST_F(PageDiagnosis, TurnedOffInTheEnvironment) {
    setenv("SAVE_DIAGNOSTICS", " FALSE ", 1);
    start(quick_run);
    hold_session("report:outward");
    gui_->save_page_for_diagnosis("chunk");
    expect_trace({});
    EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(PageDiagnosis, TurnedOffInConfigEnvOnceItIsLoaded) {
    std::ofstream(data_folder() / "config.env") << "SAVE_DIAGNOSTICS=false\n";
    start(quick_run);
    hold_session("report:outward");
    gui_->resolve_browser_settings();
    gui_->save_page_for_diagnosis("chunk");
    expect_trace({});
    EXPECT_FALSE(fs::exists(folder()));
}

struct Refusal {
    const char* name;
    std::function<void(FlowFixture&)> arrange;
    std::string reason;  // of the WARNING, after "(chunk): "
    std::function<void(FlowFixture&)> check = [](FlowFixture&) {};
};

std::ostream& operator<<(std::ostream& out, const Refusal& c) {
    return out << c.name;
}

class NothingSaved : public PageDiagnosis, public testing::WithParamInterface<Refusal> {};

TEST_P(NothingSaved, WarnsWithTheReason) {
    const Refusal& c = GetParam();
    start(quick_run);
    hold_session("report:outward");
    c.arrange(*this);
    gui_->save_page_for_diagnosis("chunk");
    expect_trace({.records = {not_saved + "(chunk): " + home_text(c.reason)}});
    for (const auto& name : saved()) {
        EXPECT_FALSE(name.starts_with("2024")) << name;
    }
    c.check(*this);
}

const std::string refused =
    "Failed to connect to 127.0.0.1 port 9515 after 0 ms: Couldn't connect to server: "
    "Connection refused";

INSTANTIATE_TEST_SUITE_P(
    Cases, NothingSaved,
    testing::Values(
        Refusal{.name = "alert_open_stays_open_for_the_step",
                .arrange = [](FlowFixture& f) { f.session_browser().open_alert("Session ends"); },
                .reason = "an alert is open: Session ends",
                .check =
                    [](FlowFixture& f) {
                        EXPECT_TRUE(f.session_browser().alert_open());
                        EXPECT_TRUE(f.session_browser().actions.empty());
                    }},
        Refusal{
            .name = "browser_gone",
            .arrange = [](FlowFixture& f) { f.session_browser().go_unreachable(); },
            .reason = "the browser did not answer: alert_text http://127.0.0.1:9515: " + refused},
        Refusal{.name = "screenshot_refused",
                .arrange =
                    [](FlowFixture& f) {
                        f.session_browser().failing_commands["page_screenshot"] =
                            "unknown error: cannot take screenshot";
                    },
                .reason = "the browser did not answer: unknown error: cannot take screenshot"},
        Refusal{.name = "no_session",
                .arrange = [](FlowFixture& f) { f.gui_->browser().set(nullptr); },
                .reason = "no browser session"},
        Refusal{.name = "file_in_place_of_the_folder",
                .arrange =
                    [](FlowFixture& f) {
                        std::ofstream(f.data_folder() / "diagnostics") << "not a folder";
                    },
                .reason = "cannot create the folder ~/Orvane/diagnostics: Not a directory"},
        // The kernel's own folders refuse new files, to root as well.
        Refusal{.name = "folder_not_writable",
                .arrange =
                    [](FlowFixture& f) {
                        fs::create_directory_symlink("/sys/kernel",
                                                     f.data_folder() / "diagnostics");
                    },
                .reason = "cannot write ~/Orvane/diagnostics/20240430-101502-chunk.html: "
                          "Permission denied"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// --- failures of the harvest that leave a pair ---

TEST_F(PageDiagnosis, EachFailedChunkAttemptLeavesAPair) {
    start("outward,user,secret,01/04/2024,05/04/2024");
    hold_session("report:outward");
    portal_->show(session_browser(), "blank");  // no date fields: each attempt fails
    gui_->extract_table_data("01/04/2024", "05/04/2024");
    EXPECT_EQ(saved(), pairs({"chunk", "chunk-2", "chunk-3"}));
    EXPECT_NE(html("chunk-3").find(ScriptedPortal::address("blank")), std::string::npos);
}

TEST_F(PageDiagnosis, DownloadTimeOutLeavesADownloadPair) {
    portal_->export_never = {{"outward", "01/04/2024", "05/04/2024"}};
    start("outward,user,secret,01/04/2024,05/04/2024");
    hold_session("report:outward");
    gui_->extract_table_data("01/04/2024", "05/04/2024");
    EXPECT_EQ(saved(), pairs({"download", "download-2", "download-3"}));
    EXPECT_NE(html("download").find(ScriptedPortal::address("report:outward")), std::string::npos);
}

TEST_F(PageDiagnosis, MenuThatCannotBeFoundLeavesAMenuPairAndTheFailureGoesOn) {
    portal_->menu_present = false;
    start("outward,user,secret,01/04/2024,05/04/2024");
    hold_session("mainmenu");
    try {
        gui_->navigate_to_page("outward");
        ADD_FAILURE() << "the menu failure did not reach the caller";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "None of the elements matching XPaths were found.");
    }
    EXPECT_EQ(saved(), pairs({"menu"}));
    EXPECT_NE(html("menu").find(ScriptedPortal::address("mainmenu")), std::string::npos);
}

// The harvest answers its own failure: the OTP step, which saw its page through, saves none.
TEST_F(PageDiagnosis, MenuMissingAfterTheOtpLeavesOnlyTheMenuPair) {
    portal_->menu_present = false;
    start(quick_run);
    hold_session("otp");
    gui_->submit_otp_code("246810");  // the OTP the portal accepts
    run_posts();
    EXPECT_EQ(saved(), pairs({"menu"}));
    const Trace trace = this->trace();
    ASSERT_FALSE(trace.statuses.empty());
    EXPECT_EQ(trace.statuses.back(), "Download stopped with errors. See the log.");
    ASSERT_FALSE(trace.records.empty());
    EXPECT_EQ(trace.records.back(),
              "[ERROR] - The harvest stopped: None of the elements matching XPaths were found.");

    // The harvest is over: a later failure of the OTP step saves its own pair again.
    show_in_session("blank");
    gui_->submit_otp_code("246810");
    run_posts();
    EXPECT_EQ(saved(), pairs({"menu", "otp"}));
}

// The second family's menu fails: the first family's rows go to its partial file at once.
TEST_F(PageDiagnosis, MenuFailingMidRunKeepsTheRowsFetchedSoFar) {
    start("all,user,secret,01/04/2024,05/04/2024");
    hold_session("mainmenu");
    // Once the first export has been saved, the menu goes away.
    portal_->on_export = [this](ScriptedBrowser&, const Chunk&) { portal_->menu_present = false; };
    gui_->run_report_download();
    run_posts();
    const Chunk outward{"outward", "01/04/2024", "05/04/2024"};
    EXPECT_EQ(read_file(data_folder() / "ewaybill_outward.partial.csv"),
              csv_bytes(ScriptedPortal::header(), portal_->rows(outward)));
    EXPECT_FALSE(fs::exists(data_folder() / "ewaybill_outward.csv"));
    // Each family says what it kept: the one fetched whole, and the two never started.
    const Lines all = trace().records;
    const auto ended = std::find(all.begin(), all.end(),
                                 "[ERROR] - The harvest ended early: "
                                 "~/Orvane/ewaybill_outward.partial.csv holds the rows fetched "
                                 "so far; it has all of its date chunks");
    ASSERT_NE(ended, all.end());
    EXPECT_EQ(Lines(ended + 1, all.end()),
              (Lines{"[ERROR] - The harvest ended early: no rows of inward were fetched; it "
                     "lacks the date chunks: 01/04/2024 to 05/04/2024",
                     "[ERROR] - The harvest ended early: no rows of others were fetched; it "
                     "lacks the date chunks: 01/04/2024 to 05/04/2024"}));
    // Closing the window later writes nothing more.
    gui_->close_window();
    run_posts();
    EXPECT_FALSE(fs::exists(data_folder() / "ewaybill_inward.partial.csv"));
}

}  // namespace
}  // namespace flowtest
