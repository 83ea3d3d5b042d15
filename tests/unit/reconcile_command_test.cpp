// ewaybill-reconcile, run in-process against record files and registers in temporary folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "command_run.h"
#include "harvest/date_chunks.h"
#include "harvest/output/date_text.h"
#include "reconcile_cli/reconcile_command.h"
#include "store/record_store.h"
#include "store_cli/store_command.h"
#include "store_scratch.h"

namespace {

using Kind = harvest::TableResult::Kind;
using namespace std::chrono;

// These dates serve both record() and args(), so the recorded chunks and the range asked for stay
// in step; moving one shifts the chunk indexes the tests pass.
const std::string kFrom = "01/04/2024";
const std::string kTo = "10/04/2024";  // two chunks: 01-05 and 06-10

const Cells kHeader = {{"EWB No", "EWB Date", "Doc No", "Doc Date", "Other Party GSTIN",
                        "Assessable Value", "Total Invoice Value", "Status"}};

// A sales register's title lines, header and documents, as accounting software exports them.
const char* kRegisterHead =
    "Sales Register\n"
    "1-Apr-2024 to 10-Apr-2024\n"
    "Date,Voucher No.,GSTIN/UIN,Taxable Value,Invoice Value\n";

// Runs the command in-process on files under dir_, with the record at path_. A test records bills,
// writes a register, builds the arguments with args() and calls run(); buckets_and_numbers() then
// reads back the CSV written beside the workbook.
class ReconcileCommand : public StoreScratch {
  protected:
    using Run = CommandRun;
    Run run(const std::vector<std::string>& args) {
        return run_command(&reconcile_cli::run_reconcile_command, args);
    }

    // The store object lasts for this one call, so it is gone before the command opens the same
    // file. `chunk` isn't checked: 0 is 01/04 to 05/04 and 1 is 06/04 to 10/04.
    void record(const std::string& account, std::size_t chunk, const Cells& rows) {
        const auto dates = harvest::get_date_chunks(kFrom, kTo);
        store::RecordStore(path_).record_chunk(
            {account, "outward", *harvest::parse_date_text(dates[chunk].start),
             *harvest::parse_date_text(dates[chunk].end)},
            sys_days{year{2024} / May / 1}, answer(Kind::table, kHeader, rows));
    }

    // Both chunks of GSTUSER01: three bills, one of them cancelled.
    void record_bills() {
        record("GSTUSER01", 0,
               {{"331100000001", "02/04/2024 10:00:00 AM", "INV-1", "02/04/2024", "27AAA",
                 "1,000.00", "1,180.00", "Active"},
                {"331100000002", "03/04/2024", "INV-2", "03/04/2024", "27BBB", "500", "590",
                 "Cancelled"}});
        record("GSTUSER01", 1,
               {{"331100000003", "07/04/2024", "INV/3", "07/04/2024", "27CCC", "2,000.00",
                 "2,360.00", "Active"}});
    }

    std::filesystem::path write_register(const std::string& lines) {
        const auto path = dir_ / "sales.csv";
        std::ofstream(path) << kRegisterHead << lines;
        return path;
    }

    // Tests edit this list by position: elements 2 and 3 name the register, 9 holds the record's
    // path, and OUT comes last at 10. Extra options therefore go in at the front or between pairs,
    // and a changed order here breaks those edits.
    std::vector<std::string> args(const std::filesystem::path& books,
                                  const std::string& out = "") const {
        return {"--family",
                "outward",
                "--books",
                books.string(),
                "--from",
                kFrom,
                "--to",
                kTo,
                "--db",
                path_.string(),
                out.empty() ? (dir_ / "out.xlsx").string() : out};
    }

    // The reconciliation's CSV lines, each reduced to its bucket and document number.
    std::vector<std::string> buckets_and_numbers() const {
        std::vector<std::string> lines;
        std::istringstream csv(read(dir_ / "out.csv"));
        std::string line;
        while (std::getline(csv, line)) {
            // Cuts the line at its second comma. The opening sep=, line has just one, so `second`
            // is npos and substr keeps it whole; a cancelled bill without a book has an empty
            // number and gives "Cancelled or rejected,".
            const auto first = line.find(',');
            const auto second = line.find(',', first + 1);
            lines.push_back(line.substr(0, second));
        }
        return lines;
    }
};

// INV-003 meets the bill INV/3 despite the different punctuation and zeros, and 2,860.00 against
// 2,360.00 puts it in Value differs. That one and INV-9 are the 2 documents that need a look; the
// match and the cancelled bill don't count, and the total line gives no row.
TEST_F(ReconcileCommand, WritesTheWorkbookAndTheCsvFromTheRecord) {
    record_bills();
    const auto books = write_register(
        "02/04/2024,INV-1,27aaa,\"1,000.00\",\"1,180.00\"\n"  // matched, GSTIN in lower case
        "07-Apr-2024,INV-003,27CCC,2000,\"2,860.00\"\n"       // value differs by 500
        "08/04/2024,INV-9,27DDD,100,118\n"                    // in books only
        ",,,\"3,100.00\",\"4,158.00\"\n");                    // a total line
    const Run result = run(args(books));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("2 documents need a look"), std::string::npos) << result.out;
    EXPECT_TRUE(std::filesystem::exists(dir_ / "out.xlsx"));
    const std::vector<std::string> expected = {"\xEF\xBB\xBFsep=,",   "Bucket,Document No.",
                                               "Matched,INV-1",       "Value differs,INV-003",
                                               "In books only,INV-9", "Cancelled or rejected,"};
    EXPECT_EQ(buckets_and_numbers(), expected);
}

TEST_F(ReconcileCommand, ARangeNotWhollyInTheRecordIsNamedAndNothingWritten) {
    // The first chunk is recorded with no rows, which still counts as covered, so the message
    // names just the second chunk's days.
    record("GSTUSER01", 0, {});
    const auto books = write_register("02/04/2024,INV-1,27AAA,1,1\n");
    const Run result = run(args(books));
    EXPECT_EQ(result.status, store_cli::kExitNotInRecord);
    EXPECT_NE(result.err.find("not in the record: 06/04/2024 to 10/04/2024"), std::string::npos)
        << result.err;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.xlsx"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.csv"));
}

TEST_F(ReconcileCommand, ABadRegisterIsNamedAndAnOlderWorkbookStays) {
    record_bills();
    std::ofstream(dir_ / "out.xlsx") << "older";
    const auto books = write_register("02/04/2024,INV-1,27AAA,one thousand,1180\n");
    const Run result = run(args(books));
    EXPECT_EQ(result.status, store_cli::kExitFailed);
    for (const char* part : {"sales.csv", "line 4", "\"one thousand\" is not an amount"}) {
        EXPECT_NE(result.err.find(part), std::string::npos) << result.err;
    }
    EXPECT_EQ(read(dir_ / "out.xlsx"), "older");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.csv"));
}

TEST_F(ReconcileCommand, BadArgumentsAreRefusedWithTheUsage) {
    record_bills();
    const auto books = write_register("02/04/2024,INV-1,27AAA,1,1\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string says;
    };
    // Removes the option and its value together. An option that isn't there leaves the list as it
    // is, which is how with() can add --tolerance or --map.
    auto without = [&](const std::string& option) {
        auto a = args(books);
        const auto at = std::find(a.begin(), a.end(), option);
        if (at != a.end()) {
            a.erase(at, at + 2);
        }
        return a;
    };
    // --books may be given more than once, so the default must go first for the replacement to be
    // the one tested. Inserting at the front keeps OUT last.
    auto with = [&](const std::string& option, const std::string& value) {
        auto a = without(option);
        a.insert(a.begin(), {option, value});
        return a;
    };
    const std::vector<Case> cases = {
        {"no register", without("--books"), "--books is required"},
        {"no family", without("--family"), "--family is required"},
        {"unknown family", with("--family", "sideways"), "outward, inward or others"},
        {"bad date", with("--from", "2024-04-01"), "not a date"},
        {"bad tolerance", with("--tolerance", "one rupee"), "one rupee"},
        {"bad map key", with("--map", "invoice=No."), "invoice"},
        {"bad bill map key", with("--ewb-map", "vehicle=Vehicle No"), "vehicle"},
        {"bad margin", with("--margin-days", "many"), "--margin-days: \"many\" is not a whole"},
        {"bad window", with("--date-window-days", "61"), "--date-window-days: \"61\""},
        {"empty register name", with("--books", ""), "--books names no file"},
        {"not a workbook name", args(books, (dir_ / "out.csv").string()), "ends in .xlsx"},
        {"no output",
         [&] {
             auto a = args(books);
             a.pop_back();
             return a;
         }(),
         "takes 1 argument"},
    };
    for (const Case& c : cases) {
        const Run result = run(c.args);
        EXPECT_EQ(result.status, store_cli::kExitUsage) << c.name << ": " << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << c.name << ": " << result.err;
        EXPECT_NE(result.err.find("usage: ewaybill-reconcile"), std::string::npos) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.xlsx"));
}

TEST_F(ReconcileCommand, TheAccountIsNeededOnlyWhenTheRecordHoldsSeveral) {
    record_bills();
    const auto books = write_register("02/04/2024,INV-1,27AAA,\"1,000\",\"1,180\"\n");
    ASSERT_EQ(run(args(books)).status, 0);

    // An empty chunk is enough to make GSTUSER02 an account of the record, so the same arguments
    // that just succeeded become ambiguous.
    record("GSTUSER02", 0, {});
    const Run several = run(args(books));
    EXPECT_EQ(several.status, store_cli::kExitUsage);
    EXPECT_NE(several.err.find("several accounts (GSTUSER01, GSTUSER02)"), std::string::npos)
        << several.err;

    auto named = args(books);
    // GSTUSER02 holds the first chunk alone, so naming it settles the account but not the range.
    // named[1] is the value after --account, swapped below for the account that has both chunks.
    named.insert(named.begin(), {"--account", "GSTUSER02"});
    const Run missing = run(named);
    EXPECT_EQ(missing.status, store_cli::kExitNotInRecord) << missing.err;
    named[1] = "GSTUSER01";
    EXPECT_EQ(run(named).status, 0);
}

// The user's files are never written over: OUT and the CSV file beside it are neither a books
// file nor the record, by name or once resolved.
TEST_F(ReconcileCommand, RefusesToWriteOverTheUsersFiles) {
    record_bills();
    const auto books = write_register("02/04/2024,INV-1,27AAA,1,1\n");
    // The register's content before any run; comparing it after each one shows that a refused run
    // left the file as it was.
    const std::string kept = read(books);
    // The folder must exist for sub/.. to resolve to dir_, and the link gives the register a
    // second name.
    std::filesystem::create_directories(dir_ / "sub");
    std::filesystem::create_symlink(books, dir_ / "link.csv");
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {"the CSV file beside OUT is the register", args(books, (dir_ / "sales.xlsx").string()),
         (dir_ / "sales.csv").string() + " (the CSV file written beside OUT) and " +
             books.string() + " (a books file given with --books) are the same file"},
        {"OUT is the register", args(books, books.string()), "ends in .xlsx"},
        {"through a folder and back", args(books, (dir_ / "sub" / ".." / "sales.xlsx").string()),
         "are the same file"},
        {"through a link", args(dir_ / "link.csv", (dir_ / "sales.xlsx").string()),
         "are the same file"},
        {"the record",
         [&] {
             // OUT record.xlsx puts its CSV at record.csv, so the record is copied there and
             // element 9, the value of --db, points to the copy.
             auto a = args(books, (dir_ / "record.xlsx").string());
             a[9] = (dir_ / "record.csv").string();
             std::filesystem::copy_file(path_, dir_ / "record.csv");
             return a;
         }(),
         "(the record) are the same file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Run result = run(c.args);
        EXPECT_EQ(result.status, store_cli::kExitUsage) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_EQ(read(books), kept);
    }
    // A copy under an .xlsx name gets past the check on OUT's ending, so this run reaches the
    // comparison of OUT itself with the books file.
    const auto workbook = dir_ / "books.xlsx";
    std::filesystem::copy_file(books, workbook);
    const Run over_workbook = run(args(workbook, workbook.string()));
    EXPECT_EQ(over_workbook.status, store_cli::kExitUsage) << over_workbook.err;
    EXPECT_NE(over_workbook.err.find("(OUT) and " + workbook.string()), std::string::npos)
        << over_workbook.err;
    EXPECT_EQ(read(workbook), kept);
}

TEST_F(ReconcileCommand, ReadsSeveralBooksFilesAsOneAndLeavesOutWhatIsBeyondTheRange) {
    record_bills();
    const auto first = write_register(
        "02/04/2024,INV-1,27AAA,\"1,000.00\",\"1,180.00\"\n"
        "31/03/2024,INV-8,27DDD,100,118\n");  // in the margin: in books only
    const auto second = dir_ / "sales_later.csv";
    std::ofstream(second) << kRegisterHead
                          << "07/04/2024,INV-3,27CCC,2000,2360\n"
                             "20/05/2024,INV-9,27DDD,100,118\n"   // beyond the range and margin
                             "05/04/2024,INV-8,27DDD,100,118\n";  // again, in another file
    auto arguments = args(first);
    // Position 4 is just after the first --books pair, so sales.csv comes before sales_later.csv.
    // The expected rows keep that order, and INV-8 appears twice, flagged rather than merged.
    arguments.insert(arguments.begin() + 4, {"--books", second.string()});
    const Run result = run(arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> expected = {
        "\xEF\xBB\xBFsep=,", "Bucket,Document No.", "Matched,INV-1",         "In books only,INV-8",
        "Matched,INV-3",     "In books only,INV-8", "Cancelled or rejected,"};
    EXPECT_EQ(buckets_and_numbers(), expected);
    const std::string csv = read(dir_ / "out.csv");
    // 20/05/2024 is 40 days past the end of the range, so INV-9 must not reach the CSV at all, not
    // even as In books only.
    EXPECT_EQ(csv.find("INV-9"), std::string::npos);
    EXPECT_NE(csv.find("Document number in several books files"), std::string::npos) << csv;
}

TEST_F(ReconcileCommand, TakesAGstr1AsTheBooks) {
    record_bills();
    const auto gstr1 = dir_ / "gstr1_april.json";
    // The return carries amounts as plain JSON numbers in rupees and dates with dashes. INV-1
    // agrees with its bill; INV/3 has 2860 where the bill says 2,360.00, a difference of 500.
    std::ofstream(gstr1) << R"({"gstin":"27SELF","fp":"042024","b2b":[
        {"ctin":"27AAA","inv":[{"inum":"INV-1","idt":"02-04-2024","val":1180,
                                "itms":[{"itm_det":{"txval":1000}}]}]},
        {"ctin":"27CCC","inv":[{"inum":"INV/3","idt":"07-04-2024","val":2860,
                                "itms":[{"itm_det":{"txval":2000}}]}]}]})";
    const Run result = run(args(gstr1));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(buckets_and_numbers(),
              (std::vector<std::string>{"\xEF\xBB\xBFsep=,", "Bucket,Document No.", "Matched,INV-1",
                                        "Value differs,INV/3", "Cancelled or rejected,"}));
}

TEST_F(ReconcileCommand, ARowWiderThanItsHeaderIsNamed) {
    record_bills();
    // The unquoted thousands separators split 1,000.00 and 1,180.00 in two, making 7 cells.
    // Without the width check the taxable value would be read as 1 and the invoice value as
    // 000.00.
    const auto books = write_register("02/04/2024,INV-1,27AAA,1,000.00,1,180.00\n");
    const Run result = run(args(books));
    EXPECT_EQ(result.status, store_cli::kExitFailed);
    EXPECT_NE(result.err.find(books.string() + ", line 4: 7 cells where the header (line 3) has 5"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.xlsx"));
}

}  // namespace
