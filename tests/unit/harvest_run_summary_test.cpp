/*
 * Compares the CSV text of write_run_summary with exact bytes, first through a stream and then
 * through a path. The stream tests fix the header, the column order, the quoting and the CRLF line
 * ends. The path tests use a scratch folder and list it afterwards, so that a temporary file left
 * behind by success or failure would show up.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "harvest/output/run_summary.h"
#include "harvest_scratch_folder.h"

namespace harvest {
namespace {

const std::vector<RunSummaryRow> three_accounts = {
    {"GSTUSER01", "outward", "01/04/2024", "10/04/2024", 2, 0, 1234,
     "/home/a/Orvane/GSTUSER01/ewaybill_outward.csv"},
    // A name or path with a comma or a double quote is quoted; no file leaves the cell empty.
    {"GST\"02", "others", "01/04/2024", "12/04/2024", 1, 2, 0, ""},
    {"GSTUSER03", "inward", "05/04/2024", "05/04/2024", 1, 0, 7, "C:\\Orvane\\a,b\\in.csv"},
};

constexpr const char* header = "user,family,from,to,chunks fetched,chunks failed,rows,file\r\n";

// A cell is quoted only when it needs to be, and a quote inside it is doubled: GST"02 becomes
// "GST""02". Backslashes pass through unchanged.
TEST(RunSummary, OneLinePerAccountAndFamilyAfterTheHeader) {
    std::ostringstream out;
    write_run_summary(out, three_accounts);
    EXPECT_EQ(out.str(), std::string(header) +
                             "GSTUSER01,outward,01/04/2024,10/04/2024,2,0,1234,"
                             "/home/a/Orvane/GSTUSER01/ewaybill_outward.csv\r\n"
                             "\"GST\"\"02\",others,01/04/2024,12/04/2024,1,2,0,\r\n"
                             "GSTUSER03,inward,05/04/2024,05/04/2024,1,0,7,"
                             "\"C:\\Orvane\\a,b\\in.csv\"\r\n");
}

TEST(RunSummary, NoRowsLeavesTheHeaderAlone) {
    std::ostringstream out;
    write_run_summary(out, {});
    EXPECT_EQ(out.str(), header);
}

using RunSummaryFile = ScratchFolder;

TEST_F(RunSummaryFile, ReplacesAnOlderLongerFileWhole) {
    const auto path = dir_ / "run_summary.csv";
    // 1000 bytes is longer than the new text, so writing over the old file without truncating it
    // would leave a tail of z.
    std::ofstream(path) << std::string(1000, 'z');
    write_run_summary(path, std::span(three_accounts).first(1));
    EXPECT_EQ(read(path), std::string(header) +
                              "GSTUSER01,outward,01/04/2024,10/04/2024,2,0,1234,"
                              "/home/a/Orvane/GSTUSER01/ewaybill_outward.csv\r\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"run_summary.csv"}));
}

TEST_F(RunSummaryFile, FailureReachesTheCallerAndLeavesNoTemporaryFile) {
    // A folder in the way of the target cannot be replaced by a file.
    const auto path = dir_ / "run_summary.csv";
    std::filesystem::create_directories(path);
    EXPECT_THROW(write_run_summary(path, three_accounts), std::runtime_error);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    // The listing holds just the folder, so the temporary file is gone although the replacement
    // failed.
    EXPECT_EQ(names(), (std::vector<std::string>{"run_summary.csv"}));
}

}  // namespace
}  // namespace harvest
