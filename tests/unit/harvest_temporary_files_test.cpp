// The temporary files of the writers that replace a file once complete: what the end of the
// process removes, and what a later run takes for the leftovers of a killed one.
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <stdexcept>

#include "harvest/output/replacement_file.h"
#include "harvest/output/replacing_file.h"
#include "harvest/output/temporary_files.h"
#include "harvest_scratch_folder.h"

namespace harvest {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// The id of a process that has just ended and been reaped.
long ended_process_id() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

using TemporaryFiles = ScratchFolder;

TEST_F(TemporaryFiles, EndOfTheProcessLeavesNoHalfFileUnderAnyName) {
    std::ofstream(dir_ / "ewaybill_outward.csv") << "older";
    // Done before the end: it stays.
    ReplacementFile done(dir_ / "ewaybill_inward.csv");
    done.write("complete");
    done.commit();
    // Cut short: a CSV file half written, a workbook whose file is made but not renamed.
    ReplacementFile csv(dir_ / "ewaybill_outward.csv");
    csv.write("half of it");
    ReplacingFile workbook(dir_ / "ewaybill_outward.xlsx");
    std::ofstream(workbook.temporary()) << "PK half";
    const std::regex named_for_this_process(R"(\.ewaybill_outward\.xlsx\.)" +
                                            std::to_string(::getpid()) + R"(\.part[0-9]+)");
    EXPECT_TRUE(std::regex_match(workbook.temporary().filename().string(), named_for_this_process))
        << workbook.temporary();
    ASSERT_EQ(names().size(), 4u);

    const std::vector<fs::path> removed = remove_temporary_files_being_written();
    EXPECT_EQ(removed.size(), 2u);
    EXPECT_EQ(names(), (Names{"ewaybill_inward.csv", "ewaybill_outward.csv"}));
    // The writers, going on until the process ends, cannot put their halves in place.
    EXPECT_THROW(csv.commit(), std::runtime_error);
    EXPECT_THROW(workbook.commit(), std::runtime_error);
    EXPECT_EQ(names(), (Names{"ewaybill_inward.csv", "ewaybill_outward.csv"}));
    EXPECT_EQ(read(dir_ / "ewaybill_outward.csv"), "older");
    EXPECT_EQ(read(dir_ / "ewaybill_inward.csv"), "complete");
}

TEST_F(TemporaryFiles, ALaterRunRemovesOnlyTheLeftoversOfEndedProcesses) {
    const std::string ended = std::to_string(ended_process_id());
    const std::string running = std::to_string(::getpid());
    const Names stale = {".ewaybill_inward.partial.csv." + ended + ".part1",
                         ".ewaybill_others.xlsx." + ended + ".part12",
                         ".ewaybill_outward.csv." + ended + ".part0"};
    const Names kept = {
        ".ewaybill_outward.csv." + running + ".part0",  // this process writes it
        ".ewaybill_outward.csv.1.part0",                // so does init, as far as we can tell
        ".ewaybill_outward.csv.part0",                  // no process id to go by
        ".report.csv." + ended + ".part0",              // not named for one of ours
        "ewaybill_outward.csv",
        ".ewaybill_outward.csv." + ended + ".part0.bak",
    };
    for (const auto& name : stale) {
        std::ofstream(dir_ / name) << "left";
    }
    for (const auto& name : kept) {
        std::ofstream(dir_ / name) << "kept";
    }
    // Only plain files: a folder or a link of that name is no writer's.
    fs::create_directory(dir_ / (".ewaybill_a.csv." + ended + ".part0"));
    fs::create_symlink(dir_ / "ewaybill_outward.csv",
                       dir_ / (".ewaybill_b.csv." + ended + ".part0"));

    std::vector<fs::path> removed = remove_stale_temporary_files(dir_);
    std::sort(removed.begin(), removed.end());
    std::vector<fs::path> expected;
    for (const auto& name : stale) {
        expected.push_back(dir_ / name);
    }
    EXPECT_EQ(removed, expected);
    Names left = kept;
    left.push_back(".ewaybill_a.csv." + ended + ".part0");
    left.push_back(".ewaybill_b.csv." + ended + ".part0");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(names(), left);
}

// A run of several accounts writes into a folder per account, and its summary beside them.
TEST_F(TemporaryFiles, LeftoversInTheAccountsFoldersAndOfTheSummaryGoToo) {
    const std::string ended = std::to_string(ended_process_id());
    fs::create_directories(dir_ / "GSTUSER01");
    const fs::path elsewhere = dir_ / "GSTUSER01" / "deeper";
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, dir_ / "linked");
    const std::vector<fs::path> stale = {
        dir_ / (".run_summary.csv." + ended + ".part7"),
        dir_ / "GSTUSER01" / (".ewaybill_outward.csv." + ended + ".part0"),
        dir_ / "GSTUSER01" / (".ewaybill_inward.partial.csv." + ended + ".part2"),
    };
    const std::vector<fs::path> kept = {
        dir_ / (".run_summary.csv." + std::to_string(::getpid()) + ".part0"),
        dir_ / (".run_summary.txt." + ended + ".part0"),
        dir_ / "GSTUSER01" / (".notes.csv." + ended + ".part0"),
        dir_ / "GSTUSER01" / "ewaybill_outward.csv",
        // Deeper than an account's folder, and reached from the data folder through a link.
        elsewhere / (".ewaybill_others.csv." + ended + ".part1"),
    };
    for (const auto& path : stale) {
        std::ofstream(path) << "left";
    }
    for (const auto& path : kept) {
        std::ofstream(path) << "kept";
    }

    std::vector<fs::path> removed = remove_stale_temporary_files(dir_);
    std::sort(removed.begin(), removed.end());
    std::vector<fs::path> expected = stale;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);
    for (const auto& path : kept) {
        EXPECT_TRUE(fs::exists(path)) << path;
    }
}

}  // namespace
}  // namespace harvest
