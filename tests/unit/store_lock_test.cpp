// One run per account: a second take is refused while the first is held, on any thread.
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "store/account_lock.h"
#include "store/store_error.h"
#include "store_scratch.h"

namespace {

using AccountLockTest = StoreBackends;

TEST_P(AccountLockTest, ASecondTakeIsRefusedWhileTheFirstIsHeld) {
    auto first = store::AccountLock::try_take(location_, "GSTUSER01");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(store::AccountLock::try_take(location_, "GSTUSER01"), nullptr);
    // Another account is another lock.
    EXPECT_NE(store::AccountLock::try_take(location_, "GSTUSER02"), nullptr);

    first.reset();
    EXPECT_NE(store::AccountLock::try_take(location_, "GSTUSER01"), nullptr);
}

TEST_P(AccountLockTest, IsReleasedOnAnotherThreadThanTookIt) {
    std::unique_ptr<store::AccountLock> held =
        std::async(std::launch::async, [&] {
            return store::AccountLock::try_take(location_, "GSTUSER01");
        }).get();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(
        std::async(std::launch::async,
                   [&] { return store::AccountLock::try_take(location_, "GSTUSER01") != nullptr; })
            .get(),
        false);
    held.reset();  // on this thread, not the one that took it
    EXPECT_NE(store::AccountLock::try_take(location_, "GSTUSER01"), nullptr);
}

using AccountLockFile = StoreScratch;

TEST_F(AccountLockFile, NamesThatLookLikePathsStayBesideTheDatabase) {
    const auto lock = store::AccountLock::try_take(store::StoreLocation(path_), "../GST/01");
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "ewaybill.db.lock-..%2FGST%2F01"));
    EXPECT_FALSE(std::filesystem::exists(dir_.parent_path() / "GST" / "01"));
}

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

INSTANTIATE_TEST_SUITE_P(Backends, AccountLockTest,
                         testing::Values(Backend::sqlite, Backend::postgresql), backend_name);

}  // namespace
