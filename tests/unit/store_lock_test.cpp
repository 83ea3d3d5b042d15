// One run per account: a second take is refused while the first is held, on any thread.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "store/account_lock.h"
#include "store/store_error.h"
#include "store_scratch.h"

namespace {

using AccountLockTest = StoreBackends;

// try_take does not wait: it answers null at once when the account's lock is held, and a lock
// object that holds it until destroyed otherwise.
TEST_P(AccountLockTest, ASecondTakeIsRefusedWhileTheFirstIsHeld) {
    auto first = store::AccountLock::try_take(location_, "GSTUSER01");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(store::AccountLock::try_take(location_, "GSTUSER01"), nullptr);
    // Another account is another lock.
    EXPECT_NE(store::AccountLock::try_take(location_, "GSTUSER02"), nullptr);

    // Destroying the lock is what releases it; the take below succeeds only because of this line.
    first.reset();
    EXPECT_NE(store::AccountLock::try_take(location_, "GSTUSER01"), nullptr);
}

TEST_P(AccountLockTest, IsReleasedOnAnotherThreadThanTookIt) {
    // get() waits for the other thread's take and moves the lock out to this thread, so the lock
    // outlives the call that made it.
    std::unique_ptr<store::AccountLock> held =
        std::async(std::launch::async, [&] {
            return store::AccountLock::try_take(location_, "GSTUSER01");
        }).get();
    ASSERT_NE(held, nullptr);
    // Asks from yet another thread. The lambda gives back a bool and not the lock, so a lock taken
    // by mistake would be released there and then.
    EXPECT_EQ(
        std::async(std::launch::async,
                   [&] { return store::AccountLock::try_take(location_, "GSTUSER01") != nullptr; })
            .get(),
        false);
    held.reset();  // on this thread, not the one that took it
    EXPECT_NE(store::AccountLock::try_take(location_, "GSTUSER01"), nullptr);
}

// Two names whose 32-bit FNV-1a keys are the same: each is a lock of its own.
TEST_P(AccountLockTest, NamesThatShareAHashAreLocksOfTheirOwn) {
    // This lock stays in scope to the end of the test, so the second name is taken while the first
    // is still held. A lock keyed by the hash alone would answer null for it.
    const auto one = store::AccountLock::try_take(location_, "GSTUSER1129599");
    ASSERT_NE(one, nullptr);
    const auto other = store::AccountLock::try_take(location_, "GSTUSER1732382");
    EXPECT_NE(other, nullptr);
    // The second name is properly locked too, not merely let through.
    EXPECT_EQ(store::AccountLock::try_take(location_, "GSTUSER1732382"), nullptr);
}

TEST_P(AccountLockTest, IsHeldUntilItsConnectionOrFileIsLost) {
    auto lock = store::AccountLock::try_take(location_, "GSTUSER01");
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(lock->held());
    EXPECT_TRUE(lock->held()) << "asking keeps it";
    if (GetParam() == Backend::postgresql) {
        // The lock's connection is the one left inside its transaction; the timeout waits
        // until it has gone.
        EXPECT_EQ(raw("SELECT count(pg_terminate_backend(pid, 5000)) FROM pg_stat_activity"
                      " WHERE datname = current_database() AND state = 'idle in transaction'"),
                  "1");
    } else {
        // The lock file is the database's file name followed by ".lock-" and the account. Removing
        // it leaves the lock object alive, so held() has to notice that the file is no longer in
        // its place.
        std::filesystem::remove(dir_ / "ewaybill.db.lock-GSTUSER01");
    }
    EXPECT_FALSE(lock->held());
    // The first lock object still exists here. Having lost its hold, it must not stand in the way
    // of a new take.
    const auto again = store::AccountLock::try_take(location_, "GSTUSER01");
    ASSERT_NE(again, nullptr) << "another run may take it now";
    EXPECT_TRUE(again->held());
}

using AccountLockFile = StoreScratch;

TEST_F(AccountLockFile, ALinkInTheLockFilesPlaceIsNotFollowed) {
    const auto target = dir_ / "elsewhere";
    // The link's target does not exist, so opening through the link would create it; the last
    // check of the test looks for exactly that.
    std::filesystem::create_symlink(target, dir_ / "ewaybill.db.lock-GSTUSER01");
    EXPECT_THROW(store::AccountLock::try_take(store::StoreLocation(path_), "GSTUSER01"),
                 store::StoreError);
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(AccountLockFile, TheLockFileIsItsOwnersAlone) {
    const auto file = dir_ / "ewaybill.db.lock-GSTUSER01";
    std::ofstream(file) << "";
    // The file is there beforehand, open to everybody, so the take has to narrow an existing
    // file's permissions and not only create new ones narrowly.
    std::filesystem::permissions(file, std::filesystem::perms::all);
    const auto lock = store::AccountLock::try_take(store::StoreLocation(path_), "GSTUSER01");
    ASSERT_NE(lock, nullptr);
    // perms::all masks the mode to its nine read, write and execute bits. What must be left is
    // read and write for the owner, 0600.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(AccountLockFile, NamesThatLookLikePathsStayBesideTheDatabase) {
    // The slashes are written as %2F, so "../GST/01" ends up in one file name, "..%2FGST%2F01"
    // after the prefix. Taken as a path from dir_, it would lead to GST/01 in the parent folder,
    // which is checked as well.
    const auto lock = store::AccountLock::try_take(store::StoreLocation(path_), "../GST/01");
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "ewaybill.db.lock-..%2FGST%2F01"));
    EXPECT_FALSE(std::filesystem::exists(dir_.parent_path() / "GST" / "01"));
}

// A lock that can't be made is an exception, unlike a lock held by another run, which is null. The
// message has to name the database's path.
TEST(AccountLockNoFolder, AFolderThatCannotHoldTheLockIsAStoreError) {
    const store::StoreLocation location(std::filesystem::path("/nonexistent-folder/ewaybill.db"));
    try {
        store::AccountLock::try_take(location, "GSTUSER01");
        ADD_FAILURE() << "taken";
    } catch (const store::StoreError& error) {
        EXPECT_NE(std::string(error.what()).find("/nonexistent-folder/ewaybill.db"),
                  std::string::npos)
            << error.what();
    }
}

// Runs the AccountLockTest cases once per backend. The lock file tests above are outside it, since
// they look at files that only the SQLite side keeps.
INSTANTIATE_TEST_SUITE_P(Backends, AccountLockTest,
                         testing::Values(Backend::sqlite, Backend::postgresql), backend_name);

}  // namespace
