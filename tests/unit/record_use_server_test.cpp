// The program's lock on an account on the PostgreSQL server, its connection ended by the
// server in the middle of a harvest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <string>

#include "flow/record_use.h"
#include "flow/status_sink.h"
#include "store/account_lock.h"
#include "store/record_store.h"
#include "store_scratch.h"

namespace {

using Kind = harvest::TableResult::Kind;

// The status calls do nothing, so the test judges by return values and the stored record alone.
class NoStatus final : public flow::StatusSink {
  public:
    void updateStatus(const std::string&) override {}
    void updateStatusAndRaise(const std::string&) override {}
    void updateProgressBar(int) override {}
};

using RecordUsePostgresql = StoreScratch;

TEST_F(RecordUsePostgresql, ALockEndedByTheServerIsTakenAgainOrStopsTheAccount) {
    struct Case {
        const char* name;
        bool taken_meanwhile;  // another run takes the lock once it is lost
    };
    // Both cases lose the lock in the same way; they differ in whether someone else holds it when
    // the program next needs it.
    for (const Case c : {Case{"free again: taken back", false},
                         Case{"another run has it: the account stops", true}}) {
        SCOPED_TRACE(c.name);
        // Each case has a database of its own, so the rows counted at the end cannot come from the
        // case before.
        const ServerDatabase database;
        const store::StoreLocation location(test_server(database.name()));
        ::setenv("STORE_URL", location.place().c_str(), 1);
        ::setenv("FETCH_ALL", "true", 1);
        NoStatus status;
        flow::RecordUse use(dir_, status, {});
        use.load_driver();
        std::unique_ptr<store::AccountLock> other;
        // The ASSERT macros return from this lambda only, so after a failed one the environment is
        // still cleared below. get() waits for the work to end and rethrows what it threw.
        std::async(std::launch::async, [&] {
            ASSERT_TRUE(use.use_settings());
            use.begin_account();
            ASSERT_TRUE(use.take_account_lock("GSTUSER01"));
            const auto table = answer(Kind::table, {{"EWB No"}}, {{"331100000001"}});
            // Recorded while the lock is held. This row must survive in both cases, whatever
            // happens to the lock afterwards.
            EXPECT_TRUE(use.record_fetched_chunk("GSTUSER01", "outward",
                                                 {"01/04/2024", "05/04/2024"}, table));
            // The server ends the lock's connection; the timeout waits until it has gone.
            EXPECT_EQ(run_on_server(database.name(),
                                    "SELECT count(pg_terminate_backend(pid, 5000))"
                                    " FROM pg_stat_activity"
                                    " WHERE datname = current_database()"
                                    " AND state = 'idle in transaction'"),
                      "1");
            // This must come after the connection has ended and before the next chunk: earlier the
            // lock is still taken, later the program may have it back.
            if (c.taken_meanwhile) {
                other = store::AccountLock::try_take(location, "GSTUSER01");
                ASSERT_NE(other, nullptr);
            }
            // Nothing has told the program of the loss, so it comes to light in this call: it
            // takes the lock again and records, or returns false because the other run has it.
            EXPECT_EQ(use.record_fetched_chunk("GSTUSER01", "outward", {"06/04/2024", "10/04/2024"},
                                               table),
                      !c.taken_meanwhile);
            use.release_account_lock();
        }).get();
        ::unsetenv("STORE_URL");
        ::unsetenv("FETCH_ALL");
        const store::RecordStore record(location);
        // Both chunks carry the same bill number, yet two entries are expected when both were
        // recorded: they differ in their date ranges.
        EXPECT_EQ(record.list().size(), c.taken_meanwhile ? 1u : 2u)
            << "the rows recorded before stay";
        // The other run's lock is kept until the record has been read, so reading does not depend
        // on having the lock.
        other.reset();
    }
}

}  // namespace
