// ewaybill-store, run in-process: the files it writes from the record are those the harvest
// writes from the same answers, and its arguments and gaps give their own exit statuses.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <sstream>

#include "command_run.h"
#include "harvest/chunk_answers.h"
#include "harvest/family_files.h"
#include "harvest/output/date_text.h"
#include "store/record_store.h"
#include "store_cli/store_command.h"
#include "store_scratch.h"

namespace {

using Kind = harvest::TableResult::Kind;
using namespace std::chrono;

const std::string kFrom = "01/04/2024";
const std::string kTo = "20/04/2024";  // four chunks: 01-05, 06-10, 11-15, 16-20

struct Chunk {
    Kind kind;
    Cells header;
    Cells rows;
};

sys_seconds fetch_time(int hour) {
    return sys_days{year{2024} / May / 1} + hours{hour};
}

class StoreCommand : public StoreScratch {
  protected:
    void SetUp() override {
        StoreScratch::SetUp();
        // A zone without a tz database: India's, with no summer time.
        ::setenv("TZ", "IST-5:30", 1);
        ::tzset();
    }

    using Run = CommandRun;
    Run run(const std::vector<std::string>& args) {
        return run_command(&store_cli::run_store_command, args);
    }

    static store::ChunkKey key(const harvest::DateChunk& chunk, const std::string& family) {
        return {"GSTUSER01", family, *harvest::parse_date_text(chunk.start),
                *harvest::parse_date_text(chunk.end)};
    }

    // Records the answers of the range's chunks (nullopt: never fetched) and gives the same
    // answers to a harvest's in-memory store.
    harvest::ChunkAnswers record(const std::vector<std::optional<Chunk>>& chunks) {
        const auto dates = harvest::get_date_chunks(kFrom, kTo);
        harvest::ChunkAnswers harvest({"outward"}, dates);
        store::RecordStore store(path_);
        for (std::size_t c = 0; c < chunks.size(); ++c) {
            if (!chunks[c]) {
                continue;
            }
            const auto& [kind, header, rows] = *chunks[c];
            // An older fetch of other rows, which the file must not take.
            store.record_chunk(key(dates[c], "outward"), fetch_time(0),
                               answer(Kind::table, {{"Old"}}, {{"stale"}}));
            store.record_chunk(key(dates[c], "outward"), fetch_time(1), answer(kind, header, rows));
            harvest.answer({0, c}, answer(kind, header, rows));
        }
        return harvest;
    }

    std::vector<std::string> csv_args(const std::string& out) const {
        return {"csv", "--db", path_.string(), "GSTUSER01", "outward", kFrom, kTo, out};
    }
};

const Chunk kQuiet{Kind::no_record, {}, {}};
const Chunk kEmpty{Kind::empty, {}, {}};

struct SameBytesCase {
    const char* name;
    std::vector<std::optional<Chunk>> chunks;
};

const SameBytesCase kSameBytes[] = {
    {"one header throughout",
     {Chunk{Kind::table, {{"EWB No.", "Date"}}, {{"331", "01/04/2024"}, {"332"}}},
      Chunk{Kind::table, {{"EWB No.", "Date"}}, {{"333", "07/04/2024", "extra"}}},
      Chunk{Kind::table, {{"EWB No.", "Date"}}, {{"a,b", "\"q\""}}},
      Chunk{Kind::table, {{"EWB No.", "Date"}}, {{"334", "16/04/2024"}}}}},
    {"a column added, then gone, around an empty and a quiet chunk",
     {Chunk{Kind::table, {{"A", "B"}}, {{"1", "2"}}}, kEmpty,
      Chunk{Kind::table, {{"A", "X", "B"}}, {{"3", "x,y", "4"}, {"5"}}}, kQuiet}},
    {"quiet and header-only chunks first",
     {kQuiet, Chunk{Kind::table, {{"X", "A"}}, {}}, Chunk{Kind::table, {{"A", "B"}}, {{"1", "2"}}},
      Chunk{Kind::table, {{"C", "A", "B"}}, {{"c", "3", "4"}}}}},
    {"no rows at all", {kQuiet, kEmpty, Chunk{Kind::table, {{"A"}}, {}}, kQuiet}},
};

TEST_F(StoreCommand, CsvGivesTheHarvestsBytes) {
    for (const SameBytesCase& c : kSameBytes) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path_);
        const harvest::ChunkAnswers harvest = record(c.chunks);
        harvest::write_family_csv(harvest, 0, dir_ / "harvest.csv");

        const Run result = run(csv_args((dir_ / "record.csv").string()));
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(read(dir_ / "record.csv"), read(dir_ / "harvest.csv"));
    }
}

// The rows are read ahead of the writer: a chunk that lost its rows, read there, still fails
// the command, and no file is left.
TEST_F(StoreCommand, AChunkThatLostRowsFailsTheCsvAndWritesNothing) {
    record(kSameBytes[1].chunks);
    raw("DELETE FROM fetch_blocks WHERE fetch_id IN"
        " (SELECT id FROM fetches WHERE first_day = '2024-04-11')");
    const Run result = run(csv_args((dir_ / "record.csv").string()));
    EXPECT_EQ(result.status, store_cli::kExitFailed);
    EXPECT_NE(result.err.find("a recorded fetch has lost rows"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "record.csv"));
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".record.csv")) << entry.path();
    }
}

TEST_F(StoreCommand, ChunksCutForOtherRangesAreLeftOut) {
    const harvest::ChunkAnswers harvest = record(kSameBytes[1].chunks);
    harvest::write_family_csv(harvest, 0, dir_ / "harvest.csv");
    // Newer fetches of days inside the range, cut otherwise: before, across and within its own
    // chunks, and the whole range as one.
    const std::pair<const char*, const char*> others[] = {{"01/04/2024", "03/04/2024"},
                                                          {"01/04/2024", "20/04/2024"},
                                                          {"04/04/2024", "07/04/2024"},
                                                          {"11/04/2024", "12/04/2024"},
                                                          {"16/04/2024", "16/04/2024"}};
    {
        store::RecordStore store(path_);
        for (const auto& [first, last] : others) {
            store.record_chunk({"GSTUSER01", "outward", *harvest::parse_date_text(first),
                                *harvest::parse_date_text(last)},
                               fetch_time(2),
                               answer(Kind::table, {{"A", "Other"}}, {{"other", "range"}}));
        }
    }
    const Run result = run(csv_args((dir_ / "record.csv").string()));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read(dir_ / "record.csv"), read(dir_ / "harvest.csv"));
}

// The workbook's parts but the one stamped with the time it was made.
std::string workbook_parts(const std::filesystem::path& path) {
    const std::string command =
        "/usr/bin/python3 -c 'import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "for n in sorted(z.namelist()):\n"
        "    if n != \"docProps/core.xml\": sys.stdout.write(n + \"\\n\" + z.read(n).decode())' " +
        path.string();
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
    std::string text;
    std::array<char, 4096> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) {
        text.append(buffer.data(), n);
    }
    return text;
}

TEST_F(StoreCommand, XlsxGivesTheHarvestsWorkbook) {
    const harvest::ChunkAnswers harvest = record(kSameBytes[1].chunks);
    harvest::write_family_workbook(harvest, 0, dir_ / "harvest.xlsx");

    auto args = csv_args((dir_ / "record.xlsx").string());
    args.insert(args.begin() + 1, "--xlsx");
    const Run result = run(args);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string parts = workbook_parts(dir_ / "harvest.xlsx");
    EXPECT_NE(parts.find("xl/worksheets/sheet1.xml"), std::string::npos);
    EXPECT_EQ(workbook_parts(dir_ / "record.xlsx"), parts);
}

TEST_F(StoreCommand, AChunkNeverFetchedIsNamedAndNothingWritten) {
    const Chunk rows{Kind::table, {{"A"}}, {{"1"}}};
    record({rows, rows, std::nullopt, kQuiet});
    // Fetched for another family only: still not in the record for this one.
    store::RecordStore(path_).record_chunk(key(harvest::get_date_chunks(kFrom, kTo)[3], "inward"),
                                           fetch_time(1), answer(Kind::empty, {}, {}));
    std::ofstream(dir_ / "out.csv") << "older";

    for (const bool workbook : {false, true}) {
        SCOPED_TRACE(workbook);
        auto args = csv_args((dir_ / "out.csv").string());
        if (workbook) {
            args.insert(args.begin() + 1, "--xlsx");
        }
        const Run result = run(args);
        EXPECT_EQ(result.status, store_cli::kExitNotInRecord);
        EXPECT_NE(result.err.find("not in the record: 11/04/2024 to 15/04/2024\n"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(read(dir_ / "out.csv"), "older");
    }
}

TEST_F(StoreCommand, BadArgumentsAreRefusedWithTheirOwnStatus) {
    record({kQuiet, kQuiet, kQuiet, kQuiet});
    const std::string db = path_.string();
    const std::string out = (dir_ / "out.csv").string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"nothing", {}, 2, "no command given"},
        {"unknown command", {"frobnicate"}, 2, "unknown command: frobnicate"},
        {"too few", {"csv", "--db", db, "GSTUSER01", "outward", kFrom}, 2, "takes 5 arguments"},
        {"too many", {"list", "--db", db, "extra"}, 2, "takes 0 arguments"},
        {"not a date",
         {"csv", "--db", db, "GSTUSER01", "outward", "31/02/2024", kTo, out},
         2,
         "not a date (DD/MM/YYYY): 31/02/2024"},
        {"backwards",
         {"csv", "--db", db, "GSTUSER01", "outward", kTo, kFrom, out},
         2,
         "ends before it starts"},
        {"unknown option", {"changes", "--db", db, "--xlsx", out}, 2, "unknown option"},
        {"option without value", {"list", "--db"}, 2, "--db needs a value"},
        {"since not a date",
         {"changes", "--db", db, "--since", "yesterday", out},
         2,
         "--since is not a date"},
        {"no record there", {"list", "--db", (dir_ / "none.db").string()}, 1, "no record at"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Run result = run(c.args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "none.db"));  // a read creates no record
}

TEST_F(StoreCommand, EveryCommandHasHelp) {
    for (const char* command : {"list", "csv", "changes"}) {
        SCOPED_TRACE(command);
        const Run result = run({command, "--help"});
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(result.out.starts_with(std::string("usage: ewaybill-store ") + command))
            << result.out;
    }
    EXPECT_TRUE(run({"--help"}).out.starts_with("usage: ewaybill-store COMMAND"));
}

TEST_F(StoreCommand, ListShowsRunsOfChunksByFetchDay) {
    const auto dates = harvest::get_date_chunks(kFrom, kTo);
    {
        store::RecordStore store(path_);
        const auto table = answer(Kind::table, {{"A"}}, {{"1"}, {"2"}});
        store.record_chunk(key(dates[0], "outward"), fetch_time(2), table);
        store.record_chunk(key(dates[1], "outward"), fetch_time(3),
                           answer(Kind::no_record, {}, {}));
        store.record_chunk(key(dates[2], "outward"), fetch_time(3), table);
        // Fetched again a day later: its latest fetch counts.
        store.record_chunk(key(dates[2], "outward"), fetch_time(27),
                           answer(Kind::table, {{"A"}}, {{"1"}}));
        store.record_chunk(key(dates[3], "outward"), fetch_time(27), table);
        store.record_chunk(key(dates[0], "inward"), fetch_time(2), table);
    }
    const Run result = run({"list", "--db", path_.string()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "ACCOUNT    FAMILY   FROM        TO          FETCHED     CHUNKS  ROWS\n"
              "GSTUSER01  inward   01/04/2024  05/04/2024  01/05/2024       1     2\n"
              "GSTUSER01  outward  01/04/2024  10/04/2024  01/05/2024       2     2\n"
              "GSTUSER01  outward  11/04/2024  20/04/2024  02/05/2024       2     3\n");
}

TEST_F(StoreCommand, ChangesWritesTheHistoryAsAChangesFile) {
    const auto dates = harvest::get_date_chunks(kFrom, kTo);
    {
        store::RecordStore store(path_);
        const auto table = answer(Kind::table, {{"A"}}, {{"1"}});
        store.record_chunk(key(dates[0], "outward"), fetch_time(0), table);
        store.record_chunk(key(dates[0], "outward"), fetch_time(20), table,
                           {{"331234567890", "changed", "Status", "Active", "Cancelled"},
                            {"", "gone", "", "a | b,c", ""}});
        store.record_chunk({"GSTUSER02", "inward", *harvest::parse_date_text(dates[0].start),
                            *harvest::parse_date_text(dates[0].end)},
                           fetch_time(1), table);
        store.record_chunk({"GSTUSER02", "inward", *harvest::parse_date_text(dates[0].start),
                            *harvest::parse_date_text(dates[0].end)},
                           fetch_time(30), table, {{"331234567891", "new", "", "", ""}});
    }
    const std::string start =
        "\xEF\xBB\xBFsep=,\naccount,family,EWB No.,change,column,before,after,previous fetch\r\n";
    const std::string first =
        "GSTUSER01,outward,331234567890,changed,Status,Active,Cancelled,01/05/2024 05:30\r\n"
        "GSTUSER01,outward,,gone,,\"a | b,c\",,01/05/2024 05:30\r\n";
    const std::string second = "GSTUSER02,inward,331234567891,new,,,,01/05/2024 06:30\r\n";
    const std::string out = (dir_ / "changes.csv").string();
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string bytes;
    };
    const Case cases[] = {
        {"all", {}, start + first + second},
        {"one account", {"--account", "GSTUSER02"}, start + second},
        // 02/05/2024 begins at 18:30 on 01/05 UTC: the fetch at 20:00 UTC is on that day.
        {"since a local day", {"--since", "02/05/2024"}, start + first + second},
        {"since the next", {"--since", "03/05/2024"}, start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"changes", "--db", path_.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(out);
        const Run result = run(args);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(read(out), c.bytes);
    }
}

}  // namespace
