// The files of the harvest hold taxpayers' rows: whatever the umask, only their owner may read
// them, also when they replace an older file that others could read.
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "harvest/output/csv_writer.h"
#include "harvest/output/run_summary.h"
#include "harvest/output/workbook_writer.h"
#include "harvest/table/table_rows.h"
#include "harvest_scratch_folder.h"

namespace harvest {
namespace {

namespace fs = std::filesystem;
using Cells = std::vector<std::string>;

// Fixes the umask for the length of a test, so the results do not depend on the shell that runs
// it.
class FileModes : public ScratchFolder {
  protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        // Under 022 a plainly created file is readable by others, which the older files below rely
        // on. The umask belongs to the whole process, so the earlier value is kept for TearDown to
        // put back.
        earlier_umask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(earlier_umask_);
        ScratchFolder::TearDown();
    }
    static fs::perms mode(const fs::path& path) { return fs::status(path).permissions(); }

    mode_t earlier_umask_ = 0;
};

TEST_F(FileModes, EveryWrittenFileIsItsOwnersAlone) {
    TableRows head;
    head.add_row({"EWB No", "Value"});
    TableRows rows;
    rows.add_row({"EWB1", "12.50"});
    const Cells header = {"EWB No", "Value"};
    const std::vector<Cells> cells = {{"EWB1", "12.50"}};
    const RunSummaryRow summary[] = {
        {"GSTUSER01", "outward", "01/04/2024", "05/04/2024", 1, 0, 1, ""}};
    // The writers take different arguments, so each is wrapped to need only a path.
    struct Case {
        const char* file;
        std::function<void(const fs::path&)> write;
    };
    const Case cases[] = {
        {"ewaybill_outward.csv",
         [&](const fs::path& path) { write_csv_file(path, head.front(), rows); }},
        {"ewaybill_outward.partial.csv",
         [&](const fs::path& path) {
             // The same rows twice stand for two parts.
             const TableRows* parts[] = {&rows, &rows};
             write_csv_file(path, head.front(), parts);
         }},
        {"ewaybill_outward.xlsx",
         [&](const fs::path& path) { write_workbook_file(path, "outward", header, cells); }},
        {"run_summary.csv", [&](const fs::path& path) { write_run_summary(path, summary); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path new_file = dir_ / "new" / c.file;
        fs::create_directories(new_file.parent_path());
        c.write(new_file);
        // Exactly read and write for the owner, 0600; an extra bit would fail as well.
        EXPECT_EQ(mode(new_file), fs::perms::owner_read | fs::perms::owner_write);

        const fs::path older = dir_ / "older" / c.file;
        fs::create_directories(older.parent_path());
        std::ofstream(older) << "older";
        // Confirms the starting point: had the older file been private already, the check after
        // the rewrite would prove nothing.
        ASSERT_EQ(mode(older) & fs::perms::others_read, fs::perms::others_read);
        c.write(older);
        EXPECT_EQ(mode(older), fs::perms::owner_read | fs::perms::owner_write);
    }
}

}  // namespace
}  // namespace harvest
