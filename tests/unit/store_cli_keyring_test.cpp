// The program and both commands on a server that asks for a password, the password in the keyring's
// entry of service ewaybill, key STORE_URL, as the program keeps it. Run under
// with_secret_service.sh and with_postgresql.sh (the role "keeper" needs its password).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "command_run.h"
#include "flow/record_use.h"
#include "flow/status_sink.h"
#include "harvest/date_chunks.h"
#include "harvest/output/date_text.h"
#include "reconcile_cli/reconcile_command.h"
#include "store/record_store.h"
#include "store_cli/store_command.h"
#include "store_scratch.h"

namespace {

using namespace std::chrono;
using Kind = harvest::TableResult::Kind;

const Cells kHeader = {{"EWB No", "EWB Date", "Doc No", "Doc Date", "Other Party GSTIN",
                        "Assessable Value", "Total Invoice Value", "Status"}};

// printf adds no line break, so the entry holds exactly the password. The user and server
// attributes are the ones SetUp clears by, so the two commands must change together.
const char* const kStoreEntry =
    "printf '%s' keeper-password | secret-tool store --label=ewaybill user STORE_URL server "
    "ewaybill type plaintext";

// Discards what it is told, because the test reads the outcome from RecordUse::status_lines
// instead.
class RecordingSink final : public flow::StatusSink {
  public:
    void updateStatus(const std::string&) override {}
    void updateStatusAndRaise(const std::string&) override {}
    void updateProgressBar(int) override {}
};

class KeyringPostgresql : public StoreScratch {
  protected:
    void SetUp() override {
        StoreScratch::SetUp();
        // No entry yet: each case stores its own (clear fails when there is none to clear).
        [[maybe_unused]] const int cleared =
            std::system("secret-tool clear user STORE_URL server ewaybill");
        // A fatal failure in SetUp keeps the test body from running, so a missing server or
        // keyring is reported once, with the script to use.
        ASSERT_NE(test_server_port(), 0) << "run under tests/with_postgresql.sh";
        ASSERT_NE(std::getenv("EWAYBILL_TEST_KEYRING"), nullptr)
            << "run under tests/with_secret_service.sh";
        // After the driver is loaded, the environment is cut down: no STORE_URL from the caller's
        // shell, and a password file that does not exist, so that libpq cannot pick up a password
        // from the user's own file and let a case pass without the keyring.
        ASSERT_TRUE(store::RecordStore::load_driver(store::StoreLocation(test_server("postgres"))));
        ::unsetenv("STORE_URL");
        ::setenv("PGPASSFILE", (dir_ / "no-pgpass").c_str(), 1);
    }
};

TEST_F(KeyringPostgresql, BothCommandsReachAPasswordServerThroughTheKeyring) {
    const ServerDatabase keepers("keeper");
    const store::ServerAddress keeper = test_server(keepers.name(), "keeper");
    const auto chunks = harvest::get_date_chunks("01/04/2024", "10/04/2024");
    {
        // The password is given directly, since the keyring has no entry yet. The store is closed
        // at the end of the block, before the commands run.
        store::RecordStore given(store::StoreLocation(keeper, "keeper-password"));
        for (const harvest::DateChunk& chunk : chunks) {
            // The texts are built from the chunk's first day: 01/04/2024 gives bill number
            // 331100000001 and document INV-01, the voucher that the books below also hold.
            given.record_chunk({"GSTUSER01", "outward", *harvest::parse_date_text(chunk.start),
                                *harvest::parse_date_text(chunk.end)},
                               sys_days{year{2024} / May / 1},
                               answer(Kind::table, kHeader,
                                      {{"33110000000" + chunk.start.substr(1, 1), chunk.start,
                                        "INV-" + chunk.start.substr(0, 2), chunk.start, "27AAA",
                                        "1,000.00", "1,180.00", "Active"}}));
        }
    }
    // The commands' data folder is this test's; the keyring's daemon keeps its own home.
    const std::string saved_home = std::getenv("HOME");
    ::setenv("HOME", dir_.c_str(), 1);
    std::filesystem::create_directories(dir_ / "Orvane");
    // With STORE_URL unset in the environment, the commands get the server's address from this
    // file under the new HOME.
    std::ofstream(dir_ / "Orvane" / "config.env") << "STORE_URL=" << keeper.url() << "\n";
    const auto books = dir_ / "sales.csv";
    // The single voucher has the same document number, date, party and amounts as the record's row
    // for 01/04/2024; only the thousands separators differ.
    std::ofstream(books) << "Sales Register\n1-Apr-2024 to 10-Apr-2024\n"
                            "Date,Voucher No.,GSTIN/UIN,Taxable Value,Invoice Value\n"
                            "01/04/2024,INV-01,27AAA,1000.00,1180.00\n";
    const std::vector<std::string> reconcile = {
        "--family",     "outward",    "--books",
        books.string(), "--from",     "01/04/2024",
        "--to",         "10/04/2024", (dir_ / "out.xlsx").string()};

    // This run must fail first: it proves that the server does ask for a password, so the later
    // success can be put down to the keyring entry.
    const CommandRun refused = run_command(&store_cli::run_store_command, {"list"});
    EXPECT_EQ(refused.status, store_cli::kExitFailed) << "no password yet";
    EXPECT_NE(refused.err.find("cannot connect"), std::string::npos) << refused.err;

    ASSERT_EQ(std::system(kStoreEntry), 0);
    const CommandRun listed = run_command(&store_cli::run_store_command, {"list"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("GSTUSER01"), std::string::npos) << listed.out;
    const CommandRun reconciled = run_command(&reconcile_cli::run_reconcile_command, reconcile);
    EXPECT_EQ(reconciled.status, 0) << reconciled.err;
    EXPECT_TRUE(std::filesystem::exists(dir_ / "out.xlsx"));
    // The password must not turn up in what the command writes to its error output.
    EXPECT_EQ(listed.err.find("keeper-password"), std::string::npos);
    ::setenv("HOME", saved_home.c_str(), 1);
}

// The program's use of the record, on a flow thread as the program runs it.
TEST_F(KeyringPostgresql, TheProgramReachesAPasswordServerThroughTheKeyring) {
    const ServerDatabase keepers("keeper");
    // The address is passed through the environment here, not through a config.env as in the test
    // above.
    const store::ServerAddress keeper = test_server(keepers.name(), "keeper");
    ::setenv("STORE_URL", keeper.url().c_str(), 1);
    const harvest::DateChunk chunk{"01/04/2024", "05/04/2024"};
    const auto table = answer(Kind::table, kHeader, {{"331100000001", "01/04/2024"}});
    RecordingSink sink;
    // Each call builds a new RecordUse, so the second round starts without anything remembered
    // from the refused one.
    const auto recorded = [&] {
        flow::RecordUse use(dir_, sink, {});
        // The driver is loaded on the calling thread, before the flow thread starts.
        use.load_driver();
        // The get at the end waits for the thread, so the captured use, chunk and table outlive
        // it, and hands back the status lines.
        return std::async(
                   std::launch::async,
                   [&] {
                       // These expectations hold in both rounds, the one without a password
                       // included. A record that cannot be reached does not make the steps return
                       // false; only the status lines tell.
                       EXPECT_TRUE(use.use_settings());
                       use.begin_account();
                       // The account's lock is taken before its chunk is recorded and released
                       // after.
                       EXPECT_TRUE(use.take_account_lock("GSTUSER01"));
                       EXPECT_TRUE(use.record_fetched_chunk("GSTUSER01", "outward", chunk, table));
                       use.release_account_lock();
                       return use.status_lines();
                   })
            .get();
    };
    EXPECT_NE(recorded().find("The record of what was fetched is not used"), std::string::npos)
        << "no password yet";
    ASSERT_EQ(std::system(kStoreEntry), 0);
    // No status line means that the record was used without complaint.
    EXPECT_EQ(recorded(), "");
    ::unsetenv("STORE_URL");
    store::RecordStore given(store::StoreLocation(keeper, "keeper-password"));
    // Exactly one fetch: the first round left nothing behind and the second recorded its chunk.
    EXPECT_EQ(given.list().size(), 1u);
}

}  // namespace

// The program has its own main because Qt's parts expect an application object, which has to live
// until the last test is done. GoogleTest goes first and removes its own flags from the arguments
// before Qt sees them.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
