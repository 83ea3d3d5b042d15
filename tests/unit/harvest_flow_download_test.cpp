/*
 * Checks how a finished browser export is recognised and waited for, from the file name up to the
 * timed loop. The name and selection tests work on literal names and made-up file stamps. The
 * later tests use real folders under the temporary directory, with a clock that advances only when
 * the wait sleeps, so time-outs cost no real time. The wait is given the exports that were there
 * beforehand and returns the path of a new or changed one, or throws when time runs out.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "harvest/download_wait.h"

namespace fs = std::filesystem;
using harvest::FileStamp;
using harvest::FolderLook;

namespace {

// ---- the export name pattern ----

struct NameCase {
    const char* name;
    bool matches;
    // Shows the case name in failures instead of its raw bytes.
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
};

class ExportName : public testing::TestWithParam<NameCase> {};

TEST_P(ExportName, Matches) {
    // These cases are numbered rather than named, so the message carries the file name.
    EXPECT_EQ(harvest::is_export_name(GetParam().name), GetParam().matches) << GetParam().name;
}

// The match is case-sensitive at both ends: the name has to start with CommonReport and end in
// .xls. Text between the two is allowed, as in the numbered copies a browser makes, while a
// partial download fails on its ending.
INSTANTIATE_TEST_SUITE_P(
    Names, ExportName,
    testing::Values(NameCase{"CommonReport.xls", true}, NameCase{"CommonReport (1).xls", true},
                    NameCase{"CommonReport_2024.xls", true}, NameCase{"commonreport.xls", false},
                    NameCase{"CommonReport.XLS", false}, NameCase{"CommonReport.xlsx", false},
                    NameCase{"CommonReport.xls.crdownload", false},
                    NameCase{"XCommonReport.xls", false}, NameCase{"CommonReport", false},
                    NameCase{"CommonReportxls", false}, NameCase{".xls", false}));

// ---- choosing the download over successive looks ----

const auto t0 = fs::file_time_type::clock::now();
// A later write time, for stamps that must differ from those at t0.
const auto t1 = t0 + std::chrono::seconds(5);

// With the default time, two stamps of the same path and size are equal, which is how a case says
// that a file did not change.
FileStamp stamp(const std::string& path, std::uintmax_t size, fs::file_time_type when = t0) {
    return {path, size, when};
}

// One look at both folders and the path expected from it, or nullopt while there is nothing to
// take. Each look lists the exports first, then the names of partial files.
struct Poll {
    FolderLook data;
    FolderLook downloads;
    std::optional<std::string> chosen;
};

struct SelectionCase {
    const char* name;
    // The exports already present before the download began.
    std::vector<FileStamp> before;
    std::vector<Poll> polls;
    friend void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }
};

class DownloadSelection : public testing::TestWithParam<SelectionCase> {};

TEST_P(DownloadSelection, ChoosesOnlyTheFinishedNewFile) {
    // One selector serves all polls of a case, because it compares a look with the one before.
    harvest::DownloadSelector selector(GetParam().before);
    int number = 0;
    for (const Poll& poll : GetParam().polls) {
        ++number;
        const auto chosen = selector.poll(poll.data, poll.downloads);
        if (poll.chosen) {
            // Asserted, since the next line dereferences it.
            ASSERT_TRUE(chosen.has_value()) << "poll " << number;
            EXPECT_EQ(chosen->string(), *poll.chosen) << "poll " << number;
        } else {
            // The message is built only when the check fails, so the path is read only when there
            // is one.
            EXPECT_FALSE(chosen.has_value()) << "poll " << number << " chose " << chosen->string();
        }
    }
}

const std::string dl = "/home/u/Downloads/";
const std::string data = "/home/u/Orvane/";

// A file from before is skipped until its size or time changes, and it is known by its full path,
// so a file of the same name in the data folder still counts as new. An empty file is never taken.
// Beside a partial that may be its own, a file needs two equal looks running: 100, then 300, then
// 300 again is taken at the third. The data folder goes first, and an unfinished file there holds
// back a ready one in Downloads, while an empty one does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadSelection,
    testing::Values(
        SelectionCase{"NothingYet", {}, {{{}, {}, std::nullopt}}},
        SelectionCase{"NewFileInDownloads",
                      {},
                      {{{}, {{stamp(dl + "CommonReport.xls", 900)}, {}}, dl + "CommonReport.xls"}}},
        SelectionCase{"PresentBeforeAndUnchangedNeverTaken",
                      {stamp(dl + "CommonReport.xls", 900)},
                      {{{}, {{stamp(dl + "CommonReport.xls", 900)}, {}}, std::nullopt},
                       {{}, {{stamp(dl + "CommonReport.xls", 900)}, {}}, std::nullopt}}},
        SelectionCase{
            "PresentBeforeThenNewNameTaken",
            {stamp(dl + "CommonReport.xls", 900)},
            {{{},
              {{stamp(dl + "CommonReport.xls", 900), stamp(dl + "CommonReport (1).xls", 50)}, {}},
              dl + "CommonReport (1).xls"}}},
        SelectionCase{
            "PresentBeforeSizeChangedTaken",
            {stamp(dl + "CommonReport.xls", 900)},
            {{{}, {{stamp(dl + "CommonReport.xls", 1200)}, {}}, dl + "CommonReport.xls"}}},
        SelectionCase{
            "PresentBeforeTimeChangedTaken",
            {stamp(dl + "CommonReport.xls", 900)},
            {{{}, {{stamp(dl + "CommonReport.xls", 900, t1)}, {}}, dl + "CommonReport.xls"}}},
        SelectionCase{
            "ZeroSizeWaitsForContent",
            {},
            {{{}, {{stamp(dl + "CommonReport.xls", 0)}, {}}, std::nullopt},
             {{}, {{stamp(dl + "CommonReport.xls", 0)}, {}}, std::nullopt},
             {{}, {{stamp(dl + "CommonReport.xls", 10, t1)}, {}}, dl + "CommonReport.xls"}}},
        SelectionCase{"PartialOnlyIsNotTaken",
                      {},
                      {{{}, {{}, {"CommonReport.xls.crdownload"}}, std::nullopt}}},
        SelectionCase{
            "FileBesideItsPartialNeedsTwoEqualLooks",
            {},
            {{{},
              {{stamp(dl + "CommonReport.xls", 100)}, {"CommonReport.xls.crdownload"}},
              std::nullopt},
             {{},
              {{stamp(dl + "CommonReport.xls", 300, t1)}, {"CommonReport.xls.crdownload"}},
              std::nullopt},
             {{},
              {{stamp(dl + "CommonReport.xls", 300, t1)}, {"CommonReport.xls.crdownload"}},
              dl + "CommonReport.xls"}}},
        SelectionCase{"UnnamedPartialCountsAsPossiblyItsOwn",
                      {},
                      {{{},
                        {{stamp(dl + "CommonReport.xls", 100)}, {"Unconfirmed 4711.crdownload"}},
                        std::nullopt},
                       {{},
                        {{stamp(dl + "CommonReport.xls", 100)}, {"Unconfirmed 4711.crdownload"}},
                        dl + "CommonReport.xls"}}},
        SelectionCase{"UnrelatedPartialDoesNotHold",
                      {},
                      {{{},
                        {{stamp(dl + "CommonReport.xls", 100)}, {"invoice.pdf.crdownload"}},
                        dl + "CommonReport.xls"}}},
        SelectionCase{"DataFolderFirst",
                      {},
                      {{{{stamp(data + "CommonReport.xls", 70)}, {}},
                        {{stamp(dl + "CommonReport.xls", 80)}, {}},
                        data + "CommonReport.xls"}}},
        SelectionCase{
            "DataFolderFileTakenEvenIfNamedLikeAnOldDownload",
            {stamp(dl + "CommonReport.xls", 70)},
            {{{{stamp(data + "CommonReport.xls", 70)}, {}}, {}, data + "CommonReport.xls"}}},
        SelectionCase{"EmptyDataFolderFileGivesWayToDownload",
                      {},
                      {{{{stamp(data + "CommonReport.xls", 0)}, {}},
                        {{stamp(dl + "CommonReport.xls", 80)}, {}},
                        dl + "CommonReport.xls"}}},
        SelectionCase{"UnfinishedFirstCandidateHoldsTheLaterOne",
                      {},
                      {{{{stamp(data + "CommonReport.xls", 5)}, {"CommonReport.xls.crdownload"}},
                        {{stamp(dl + "CommonReport.xls", 80)}, {}},
                        std::nullopt},
                       {{{stamp(data + "CommonReport.xls", 5)}, {"CommonReport.xls.crdownload"}},
                        {{stamp(dl + "CommonReport.xls", 80)}, {}},
                        data + "CommonReport.xls"}}},
        SelectionCase{
            "ListingOrderWithinAFolder",
            {},
            {{{},
              {{stamp(dl + "CommonReport (2).xls", 8), stamp(dl + "CommonReport.xls", 9)}, {}},
              dl + "CommonReport (2).xls"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- folders on disk and the timed wait ----

class DownloadFolders : public testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep tests that run side by side out of each other's
        // folders.
        root = fs::temp_directory_path() /
               ("harvest_flow_" + std::to_string(::getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left.
        fs::remove_all(root);
        fs::create_directories(root / "Orvane");
        fs::create_directories(root / "Downloads");
        folders = {root / "Orvane", root / "Downloads"};
    }
    void TearDown() override { fs::remove_all(root); }

    static void write(const fs::path& file, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the full size is on disk
        // before the next look.
        std::ofstream(file, std::ios::binary) << text;
    }

    // A clock that moves only when the wait sleeps, and runs `on_sleep` each time.
    platform::Clock fake_clock(std::function<void(int)> on_sleep = {}) {
        // Both functions capture the fixture, so the clock must not outlive the test. Time and
        // count move on before the callback runs, so its first call gets 1 and sees the time after
        // that sleep.
        return {[this] { return start + elapsed; },
                [this, on_sleep](std::chrono::milliseconds d) {
                    elapsed += d;
                    ++sleeps;
                    if (on_sleep) {
                        on_sleep(sleeps);
                    }
                }};
    }

    fs::path root;
    harvest::DownloadFolders folders;
    std::chrono::steady_clock::time_point start{};
    std::chrono::milliseconds elapsed{0};
    int sleeps = 0;
};

TEST_F(DownloadFolders, LookListsExportsAndPartialsOnly) {
    write(folders.downloads / "CommonReport.xls", "<table></table>");
    write(folders.downloads / "CommonReport (1).xls.crdownload", "x");
    write(folders.downloads / "notes.txt", "x");
    // Its name fits the export pattern, so only being a directory keeps it off the list.
    fs::create_directory(folders.downloads / "CommonReport_dir.xls");

    const FolderLook look = harvest::look_into(folders.downloads);
    ASSERT_EQ(look.exports.size(), 1u);
    EXPECT_EQ(look.exports[0].path, folders.downloads / "CommonReport.xls");
    // The 15 bytes of the text written above.
    EXPECT_EQ(look.exports[0].size, 15u);
    EXPECT_EQ(look.partial_names, std::vector<std::string>{"CommonReport (1).xls.crdownload"});
}

// A folder that does not exist gives an empty look and no exception.
TEST_F(DownloadFolders, MissingFolderLooksEmpty) {
    const FolderLook look = harvest::look_into(root / "nowhere");
    EXPECT_TRUE(look.exports.empty());
    EXPECT_TRUE(look.partial_names.empty());
}

TEST_F(DownloadFolders, WaitTimesOutAfterThirtySecondsOfHalfSecondPolls) {
    write(folders.downloads / "CommonReport.xls", "old export of the user");
    // Taken before the wait, so the user's own export counts as old and cannot be returned.
    const auto before = harvest::look_into(folders.downloads).exports;
    try {
        harvest::wait_for_download(folders, before, fake_clock());
        FAIL() << "no time-out";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Excel export download timed out!");
    }
    // 60 sleeps of 500 ms make the 30 seconds, which are the defaults when no times are passed.
    EXPECT_EQ(sleeps, 60);
    EXPECT_EQ(elapsed, std::chrono::seconds(30));
    // The user's file is neither taken nor removed.
    EXPECT_TRUE(fs::exists(folders.downloads / "CommonReport.xls"));
}

TEST_F(DownloadFolders, WaitTakesTheFileOnceTheBrowserRenamesIt) {
    write(folders.downloads / "CommonReport.xls", "old export of the user");
    const auto before = harvest::look_into(folders.downloads).exports;
    const fs::path partial = folders.downloads / "CommonReport (1).xls.crdownload";
    const fs::path done = folders.downloads / "CommonReport (1).xls";
    const fs::path found = harvest::wait_for_download(folders, before, fake_clock([&](int n) {
                                                          // The partial appears at the second sleep and gets
                                                          // its final name at the fifth. The look after that
                                                          // sleep finds it, hence five sleeps in all.
                                                          if (n == 2) {
                                                              write(partial, "<table>");
                                                          } else if (n == 5) {
                                                              fs::rename(partial, done);
                                                          }
                                                      }));
    EXPECT_EQ(found, done);
    EXPECT_EQ(sleeps, 5);
}

TEST_F(DownloadFolders, FirstLookComesBeforeAnySleep) {
    write(folders.data_folder / "CommonReport.xls", "<table></table>");
    const fs::path found = harvest::wait_for_download(folders, {}, fake_clock());
    EXPECT_EQ(found, folders.data_folder / "CommonReport.xls");
    // A file that is already there is returned at once, without waiting out a poll interval.
    EXPECT_EQ(sleeps, 0);
}

// The caller's look at the page is made once, at the first poll that finds no file after its
// time, and never when the file is there sooner.
struct LateLookCase {
    const char* name;
    int file_after_sleeps;  // written at this sleep; 0: before the wait
    // The sleep counts at which the look was made; empty when it must not happen.
    std::vector<int> looked_at_sleeps;
};

// The fixture is already a testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class LateLook : public DownloadFolders, public testing::WithParamInterface<LateLookCase> {};

TEST_P(LateLook, IsMadeOnceWhenTheFileIsLate) {
    const LateLookCase& c = GetParam();
    const fs::path done = folders.downloads / "CommonReport.xls";
    std::vector<int> looked;
    if (c.file_after_sleeps == 0) {
        write(done, "<table></table>");
    }
    const auto clock = fake_clock([&](int n) {
        if (n == c.file_after_sleeps) {
            write(done, "<table></table>");
        }
    });
    // At 20 ms a poll, the 100 ms are reached at sleep 5. A file written at sleep 3 is found at 60
    // ms, before the look is due. One written at sleep 9 arrives at 180 ms, after a single look at
    // sleep 5 that the polls at sleeps 6 to 8 do not repeat.
    const harvest::LateLook late{std::chrono::milliseconds(100), [&] { looked.push_back(sleeps); }};
    const fs::path found = harvest::wait_for_download(folders, {}, clock, std::chrono::seconds(1),
                                                      std::chrono::milliseconds(20), late);
    EXPECT_EQ(found, done);
    EXPECT_EQ(looked, c.looked_at_sleeps);
}

INSTANTIATE_TEST_SUITE_P(Cases, LateLook,
                         testing::Values(LateLookCase{"file_at_the_first_poll", 0, {}},
                                         LateLookCase{"file_before_the_time", 3, {}},
                                         LateLookCase{"file_after_the_time", 9, {5}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadFolders, LateLookThatThrowsEndsTheWait) {
    // A time of zero makes the look due at the first poll that finds nothing.
    const harvest::LateLook late{std::chrono::milliseconds(0),
                                 [] { throw std::runtime_error("the login page"); }};
    EXPECT_THROW(harvest::wait_for_download(folders, {}, fake_clock(), std::chrono::seconds(1),
                                            std::chrono::milliseconds(20), late),
                 std::runtime_error);
    // A time-out throws the same type, but only after sleeping, so zero sleeps show that the
    // exception came from the look itself.
    EXPECT_EQ(sleeps, 0);
}

}  // namespace
