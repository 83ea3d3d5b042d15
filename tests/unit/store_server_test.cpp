// The record on a PostgreSQL server: its version, machines at once, passwords, no server.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "store/account_lock.h"
#include "store/record_store.h"
#include "store/schema.h"
#include "store/server_database.h"
#include "store/store_error.h"
#include "store_scratch.h"

namespace {

using Kind = harvest::TableResult::Kind;
using namespace std::chrono;

// The key covers a single day, `first` days after 1 April 2025: 0 gives 1 April and 19 gives 20
// April. Different values of `first` therefore give different keys within one account.
store::ChunkKey chunk(const std::string& account, int first) {
    const year_month_day day{sys_days{year{2025} / April / 1} + days{first}};
    return {account, "outward", day, day};
}

// Each call hands over the same stamp and the same one-row table, so calls differ only by their
// key. A StoreError is left to the caller, which lets this run inside store_error_of or a thread's
// own try block.
void record_one(store::RecordStore& store, const std::string& account, int first) {
    store.record_chunk(chunk(account, first), sys_days{year{2025} / June / 1},
                       answer(Kind::table, {{"EWB No.", "Status"}}, {{"331234567890", "ACT"}}));
}

// Turns a thrown StoreError into its text so that a test can search it. Exceptions of other types
// pass through. The answer for no throw holds none of the fragments the tests look for, so a check
// that a fragment is present also fails when nothing was thrown.
template <typename Action>
std::string store_error_of(Action action) {
    try {
        action();
    } catch (const store::StoreError& error) {
        return error.what();
    }
    return "no StoreError";
}

// Each test gets an empty database of its own: db_ is made with the fixture object and dropped
// when that object is destroyed, which is after the test body and TearDown. Stores local to a test
// body are closed by then.
class StorePostgresql : public StoreScratch {
  protected:
    void SetUp() override {
        StoreScratch::SetUp();
        ASSERT_NE(test_server_port(), 0) << "run under tests/with_postgresql.sh";
        ASSERT_TRUE(store::RecordStore::load_driver(location()));
    }
    store::StoreLocation location() const { return store::StoreLocation(test_server(db_.name())); }
    // Hides the base's raw, which would open the SQLite file at path_ instead of this test's
    // database.
    std::string raw(const std::string& statement) const {
        return run_on_server(db_.name(), statement);
    }

    ServerDatabase db_;
};

TEST_F(StorePostgresql, KeepsTheVersionInATableOfOneRow) {
    {
        store::RecordStore store(location());
        record_one(store, "GSTUSER01", 0);
    }
    // The second opening meets tables that are already made. If it added a version row of its own,
    // the count below would be 2.
    store::RecordStore again(location());
    EXPECT_EQ(raw("SELECT count(*) FROM schema_version"), "1");
    EXPECT_EQ(raw("SELECT version FROM schema_version"), std::to_string(store::kSchemaVersion));
}

TEST_F(StorePostgresql, ANewerVersionIsRefusedAndLeftAsItIs) {
    {
        store::RecordStore store(location());
        record_one(store, "GSTUSER01", 0);
    }
    const std::string newer = std::to_string(store::kSchemaVersion + 1);
    // One above the version this code knows is the smallest value that must be refused.
    raw("UPDATE schema_version SET version = " + newer);

    const std::string error = store_error_of([&] { store::RecordStore store(location()); });
    EXPECT_NE(error.find("newer version"), std::string::npos) << error;
    EXPECT_NE(error.find(location().place()), std::string::npos) << error;
    EXPECT_EQ(raw("SELECT version FROM schema_version"), newer);
    // The fetch recorded before the version was raised is still there, so the refusal came without
    // clearing the tables.
    EXPECT_EQ(raw("SELECT count(*) FROM fetches"), "1");
}

TEST_F(StorePostgresql, AFailedUpdateOfTheTablesLeavesNoneOfItBehind) {
    // A table already holding this name, with other columns, makes the opening fail while it sets
    // up its own tables.
    raw("CREATE TABLE fetch_rows (other TEXT)");

    const std::string error = store_error_of([&] { store::RecordStore store(location()); });
    EXPECT_NE(error.find("fetch_rows"), std::string::npos) << error;
    // to_regclass gives NULL for a name that does not exist, where a plain query on the table
    // would be an error. PostgreSQL can roll back CREATE TABLE, so a failed set-up can leave
    // neither of these tables.
    EXPECT_EQ(raw("SELECT to_regclass('fetches') IS NULL"), "true");
    EXPECT_EQ(raw("SELECT to_regclass('schema_version') IS NULL"), "true");
}

TEST_F(StorePostgresql, ARowRefusedByTheServerIsAStoreErrorAndLeavesNoFetch) {
    { store::RecordStore store(location()); }
    // Added only after a first opening, since the table must exist to be altered. Indexes of 0 and
    // up break the constraint, so the server turns down the insert while the record is being
    // written.
    raw("ALTER TABLE fetch_blocks ADD CONSTRAINT no_rows CHECK (block_index < 0)");
    store::RecordStore store(location());
    const std::string error = store_error_of([&] {
        store.record_chunk(chunk("GSTUSER01", 0), sys_days{year{2025} / June / 1},
                           answer(Kind::table, {{"H"}}, {{"a"}, {"b"}}));
    });
    // PostgreSQL puts the name of the violated constraint in its message, which shows that the
    // server's own words reach the StoreError.
    EXPECT_NE(error.find("no_rows"), std::string::npos) << error;
    EXPECT_TRUE(store.list().empty());
}

// Machines starting on a new database at the same moment: each makes the tables or finds them
// made, and both record.
TEST_F(StorePostgresql, TwoMachinesCreateTheTablesAndRecordAtOnce) {
    constexpr int kRounds = 4;
    constexpr int kChunks = 20;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // The race to create the tables can happen only once per database, so each round needs a
        // new one. It is declared ahead of the threads and outlives them, as both are joined
        // within the round.
        const ServerDatabase fresh;
        const store::StoreLocation where(test_server(fresh.name()));
        // Each thread writes only its own element, and the elements are read after both joins, so
        // no lock is needed.
        std::string failures[2];
        // An exception that left a thread's function would end the whole program through
        // std::terminate, so it is kept as text and checked after the joins.
        auto work = [&](int thread) {
            try {
                // The store is opened inside the thread that uses it, because a Qt SQL connection
                // may be used only from the thread that created it.
                store::RecordStore store(where);
                for (int i = 0; i < kChunks; ++i) {
                    record_one(store, "GSTUSER0" + std::to_string(thread), i);
                }
            } catch (const std::exception& error) {
                failures[thread] = error.what();
            }
        };
        std::thread first(work, 0);
        std::thread second(work, 1);
        first.join();
        second.join();
        EXPECT_EQ(failures[0], "");
        EXPECT_EQ(failures[1], "");
        // The threads write to separate accounts, GSTUSER00 and GSTUSER01, with 20 days each, so
        // no key is shared and 2 * 20 = 40 fetches must be there.
        EXPECT_EQ(run_on_server(fresh.name(), "SELECT count(*) FROM fetches"),
                  std::to_string(2 * kChunks));
    }
}

// Another machine in the middle of making the tables holds the lock for it; this one waits
// and makes nothing until it is let go.
TEST_F(StorePostgresql, TheTablesAreMadeByOneMachineAtATime) {
    const QString name = QStringLiteral("other-machine");
    {
        // The connection and its query live in this inner scope because removeDatabase, after it,
        // requires that no QSqlDatabase or QSqlQuery still uses the name.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        other.setHostName(QStringLiteral("127.0.0.1"));
        other.setPort(test_server_port());
        other.setUserName(QStringLiteral("postgres"));
        other.setDatabaseName(QString::fromStdString(db_.name()));
        ASSERT_TRUE(other.open());
        QSqlQuery lock(other);
        // An advisory lock taken this way belongs to the session, not to a transaction: it stays
        // until this same connection unlocks it or closes. The pair of keys has to match the one
        // the store takes when it makes its tables.
        ASSERT_TRUE(lock.exec(
            QStringLiteral("SELECT pg_advisory_lock(%1, 0)").arg(store::kLockClassMigration)));

        // Written by the opening thread and read only after join, so the two threads never touch
        // it at once.
        std::string failure = "not done";
        std::thread opening(
            [&] { failure = store_error_of([&] { store::RecordStore store(location()); }); });
        // Gives the opening thread time to reach the lock. Without the pause the count below could
        // be 0 merely because the thread had not started.
        std::this_thread::sleep_for(milliseconds(500));
        EXPECT_EQ(raw("SELECT count(*) FROM pg_catalog.pg_tables WHERE tablename = 'fetches'"),
                  "0");
        ASSERT_TRUE(lock.exec(
            QStringLiteral("SELECT pg_advisory_unlock(%1, 0)").arg(store::kLockClassMigration)));
        opening.join();
        // The opening was only delayed: once the lock is free it finishes without an error.
        EXPECT_EQ(failure, "no StoreError");
    }
    QSqlDatabase::removeDatabase(name);
    EXPECT_EQ(raw("SELECT version FROM schema_version"), std::to_string(store::kSchemaVersion));
}

// Sets an environment variable for the scope, and puts back what was there.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            // Copied into a string at once, because the pointer from getenv may stop being valid
            // when setenv changes the variable.
            old_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    // An empty optional means the variable was not set before, which differs from being set to an
    // empty text; the first is unset again, the second put back.
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    // Only the pointer is kept, so the name must outlive the object; the callers here pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST_F(StorePostgresql, ThePasswordIsTheCallersOrInPgpass) {
    // The role keeper must already exist on the server, since CREATE DATABASE refuses an unknown
    // owner.
    const ServerDatabase keepers("keeper");
    const store::ServerAddress keeper = test_server(keepers.name(), "keeper");
    const ScopedEnv home("HOME", dir_.string());
    // PGPASSFILE takes the place of libpq's default password file. Naming a file that does not
    // exist makes sure that the first attempt finds no password, whatever the machine running the
    // test has.
    const ScopedEnv no_file("PGPASSFILE", (dir_ / "none").string());

    const std::string error =
        store_error_of([&] { store::RecordStore store{store::StoreLocation(keeper)}; });
    EXPECT_NE(error.find("cannot connect"), std::string::npos) << error;
    EXPECT_NE(error.find("postgresql://keeper@127.0.0.1:"), std::string::npos) << error;

    {
        store::RecordStore given(store::StoreLocation(keeper, "keeper-password"));
        record_one(given, "GSTUSER01", 0);
    }
    const std::string wrong =
        store_error_of([&] { store::RecordStore store{store::StoreLocation(keeper, "not-it")}; });
    // The absence of the password would also hold for "no StoreError"; the check after it shows
    // that there was an error to search.
    EXPECT_EQ(wrong.find("not-it"), std::string::npos) << wrong;
    EXPECT_NE(wrong.find("cannot connect"), std::string::npos) << wrong;

    // libpq's own ~/.pgpass, as a person would write it, with no password given.
    {
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement, before anything reads it. The fields are host, port, database, user and
        // password.
        std::ofstream(dir_ / ".pgpass")
            << "127.0.0.1:" << keeper.port << ":" << keepers.name() << ":keeper:keeper-password\n";
        // libpq ignores a password file that the group or others can access, so only the owner's
        // read and write bits are set.
        std::filesystem::permissions(dir_ / ".pgpass", std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::owner_write);
        ::unsetenv("PGPASSFILE");
        // With PGPASSFILE unset, libpq goes back to .pgpass in the home folder. The one fetch
        // listed is the one recorded above with the password given directly, so both ways reach
        // the same database.
        store::RecordStore from_file{store::StoreLocation(keeper)};
        EXPECT_EQ(from_file.list().size(), 1u);
    }
}

TEST_F(StorePostgresql, TheAccountLockIsHeldUntilItsObjectGoes) {
    // The lock is another session's: a connection apart sees the account's row taken, then
    // free.
    const std::string free_rows =
        "SELECT count(*) FROM (SELECT 1 FROM account_locks WHERE account = 'GSTUSER01'"
        " FOR UPDATE SKIP LOCKED) AS free";
    auto lock = store::AccountLock::try_take(location(), "GSTUSER01");
    ASSERT_NE(lock, nullptr);
    // SKIP LOCKED leaves out rows locked by another session instead of waiting for them, so a held
    // lock counts as 0. A missing row would count as 0 too; the 1 after the release shows that the
    // row is there.
    EXPECT_EQ(raw(free_rows), "0");
    lock.reset();
    EXPECT_EQ(raw(free_rows), "1");
}

// A port that nothing listens on: bound for a moment, then let go.
int closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port in the address is still zero, which asks the system to pick a free one; getsockname
    // then tells which it chose.
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Uses no fixture, as it needs no server: the point is that nothing answers. Opening a store and
// taking an account lock are held to the same error text, which names the place and the system's
// reason but not the password.
TEST(StoreUnreachableServer, IsAStoreErrorNamingTheServer) {
    const store::StoreLocation nowhere(
        store::ServerAddress{"clerk", "127.0.0.1", closed_port(), "ewaybill"}, "a-password");
    ASSERT_TRUE(store::RecordStore::load_driver(nowhere));
    for (const auto& open : std::vector<std::function<void()>>{
             [&] { store::RecordStore store(nowhere); },
             [&] { store::AccountLock::try_take(nowhere, "GSTUSER01"); }}) {
        const std::string error = store_error_of(open);
        EXPECT_NE(error.find("the record " + nowhere.place() + ": cannot connect"),
                  std::string::npos)
            << error;
        EXPECT_NE(error.find("Connection refused"), std::string::npos) << error;
        EXPECT_EQ(error.find("a-password"), std::string::npos) << error;
    }
}

// Machine A's clock is 10 minutes fast; B's is right. The server's clock stamps both, and the
// fetch committed last is the latest, with the changes of each kept.
TEST_F(StorePostgresql, TheServerStampsEveryFetchWhateverTheMachinesClocks) {
    const auto real = [] { return floor<seconds>(system_clock::now()); };
    const auto fast = [&] { return real() + minutes{10}; };
    const store::ChunkKey key = chunk("GSTUSER01", 0);
    const auto table = [](const char* status) {
        return answer(Kind::table, {{"EWB No.", "Status"}}, {{"331234567890", status}});
    };
    store::RecordStore a(location());
    store::RecordStore b(location());
    // Cut to whole seconds like the stamps it is compared with, so a fetch stamped within the same
    // second does not seem earlier.
    const auto before = real();
    a.record_chunk(key, fast(), table("ACT"));
    b.record_chunk(key, real(), table("CNL"),
                   {{"331234567890", "changed", "Status", "ACT", "CNL"}});
    const auto b_stamp = a.latest(key)->fetched_at;
    // Were fetches ordered by the stamps the machines hand over, A's, 10 minutes ahead, would win
    // and the status read here would be ACT.
    EXPECT_EQ(to_cells(a.latest(key)->answer.rows), (Cells{{"331234567890", "CNL"}}))
        << "B committed last";
    EXPECT_GE(b_stamp, before);
    EXPECT_LE(b_stamp, real()) << "the server's clock, not A's";
    a.record_chunk(key, fast(), table("EXP"),
                   {{"331234567890", "changed", "Status", "CNL", "EXP"}});
    EXPECT_EQ(to_cells(b.latest(key)->answer.rows), (Cells{{"331234567890", "EXP"}}));
    EXPECT_EQ(to_cells(b.previous(key)->answer.rows), (Cells{{"331234567890", "CNL"}}));

    const auto history = b.changes(std::nullopt, std::nullopt);
    // The first fetch was recorded without changes, so only the two later ones add to the history:
    // ACT to CNL, then CNL to EXP.
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].change.after, "CNL");
    EXPECT_EQ(history[1].change.after, "EXP");
    EXPECT_EQ(history[1].previous_fetch, b_stamp);
    // A handed over a stamp 10 minutes ahead for this fetch; had it been stored, it would lie
    // beyond the present and fail here.
    EXPECT_LE(history[1].fetched_at, real());
}

// The server is given a certificate made here and refuses plain connections of "tlsonly":
// with sslmode=require the record opens, without TLS the server says no.
TEST_F(StorePostgresql, SslmodeRequireReachesAServerThatRefusesPlainConnections) {
    raw("CREATE ROLE tlsonly LOGIN");
    const ServerDatabase tls_database("tlsonly");
    store::ServerAddress tls = test_server(tls_database.name(), "tlsonly");
    tls.sslmode = "require";
    // Without TLS on the server, require is not let down to a plain connection.
    EXPECT_NE(store_error_of([&] {
                  store::RecordStore store{store::StoreLocation(tls)};
              }).find("cannot connect"),
              std::string::npos);

    const std::string data = raw("SHOW data_directory");
    // The server's files belong to the user it runs as, so the owner of its data folder tells whom
    // to give the certificate and key to.
    struct stat owner {};
    ASSERT_EQ(::stat(data.c_str(), &owner), 0);
    const std::string cert = data + "/test-server.crt";
    const std::string key = data + "/test-server.key";
    // The -nodes option leaves the key without a passphrase, which the server would otherwise need
    // at reload. Self-signed is enough, as sslmode=require asks for encryption and not for a known
    // issuer.
    const std::string make =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
        " -keyout '" +
        key + "' -out '" + cert + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    for (const std::string& file : {cert, key}) {
        // PostgreSQL does not load a private key that others can read or that belongs to an
        // unrelated user, so both owner and mode are set before TLS is turned on.
        ASSERT_EQ(::chown(file.c_str(), owner.st_uid, owner.st_gid), 0);
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    }
    const std::string hba = raw("SHOW hba_file");
    std::string rules;
    {
        std::ifstream in(hba);
        rules.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // PostgreSQL applies the first line that matches a connection, so the two for tlsonly must
    // stand before the old rules, which might otherwise let it in without TLS.
    std::ofstream(hba) << "hostnossl all tlsonly 127.0.0.1/32 reject\n"
                          "hostssl all tlsonly 127.0.0.1/32 trust\n"
                       << rules;
    raw("ALTER SYSTEM SET ssl_cert_file = '" + cert + "'");
    raw("ALTER SYSTEM SET ssl_key_file = '" + key + "'");
    raw("ALTER SYSTEM SET ssl = on");
    raw("SELECT pg_reload_conf()");
    // The server as it was for the next cases, whatever happens here.
    struct PutBack {
        // Runs when the test is left, also by a failed ASSERT, which returns early. The lambda
        // holds references to hba and rules, which are declared earlier and so are still alive
        // then.
        std::function<void()> undo;
        ~PutBack() { undo(); }
    } put_back{[&] {
        std::ofstream(hba) << rules;
        raw("ALTER SYSTEM RESET ssl");
        raw("SELECT pg_reload_conf()");
    }};
    std::this_thread::sleep_for(milliseconds(300));  // the reload is the postmaster's to do

    {
        store::RecordStore store{store::StoreLocation(tls)};
        record_one(store, "GSTUSER01", 0);
        EXPECT_EQ(store.list().size(), 1u);
        // Asked while the store is still open, since the view lists live connections only. The
        // query itself connects as postgres and is not counted, which leaves the store's one.
        EXPECT_EQ(raw("SELECT count(*) FROM pg_stat_ssl JOIN pg_stat_activity USING (pid)"
                      " WHERE usename = 'tlsonly' AND ssl"),
                  "1");
    }
    {
        QSqlDatabase plain = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), "plain");
        plain.setHostName(QStringLiteral("127.0.0.1"));
        plain.setPort(test_server_port());
        plain.setUserName(QStringLiteral("tlsonly"));
        plain.setDatabaseName(QString::fromStdString(tls_database.name()));
        // Without this, libpq would by default try TLS first and get in; disable forces the plain
        // connection that the reject rule is for.
        plain.setConnectOptions(QStringLiteral("sslmode=disable"));
        EXPECT_FALSE(plain.open()) << "the server takes no plain connection of tlsonly";
    }
    QSqlDatabase::removeDatabase(QStringLiteral("plain"));
}

}  // namespace
