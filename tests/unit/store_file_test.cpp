// The record's file: its mode, its journal, its version, and files it must not take.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "store/record_store.h"
#include "store/schema.h"
#include "store/store_error.h"
#include "store_scratch.h"

namespace {

using Kind = harvest::TableResult::Kind;
using namespace std::chrono;

store::ChunkKey chunk(const std::string& account, int first) {
    const year_month_day day{sys_days{year{2025} / April / 1} + days{first}};
    return {account, "outward", day, day};
}

const sys_seconds kNow = sys_days{year{2025} / June / 1};

void record_one(store::RecordStore& store, const std::string& account, int first) {
    store.record_chunk(chunk(account, first), kNow,
                       answer(Kind::table, {{"EWB No.", "Status"}}, {{"331234567890", "ACT"}}));
}

mode_t mode_of(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

// Answers the StoreError's text, or a note that there was none.
template <typename Action>
std::string store_error_of(Action action) {
    try {
        action();
    } catch (const store::StoreError& error) {
        return error.what();
    }
    return "no StoreError";
}

using StoreFile = StoreScratch;

TEST_F(StoreFile, IsTheOwnersAloneWithAWriteAheadJournalAndTheVersion) {
    const mode_t before = ::umask(022);
    {
        store::RecordStore store(path_);
        record_one(store, "GSTUSER01", 0);
        EXPECT_EQ(mode_of(path_), 0600);
        // The journal files hold rows too.
        for (const char* suffix : {"-wal", "-shm"}) {
            const std::filesystem::path journal = path_.string() + suffix;
            ASSERT_TRUE(std::filesystem::exists(journal)) << suffix;
            EXPECT_EQ(mode_of(journal), 0600) << suffix;
        }
    }
    ::umask(before);
    EXPECT_EQ(raw("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(raw("PRAGMA user_version"), std::to_string(store::kSchemaVersion));
}

TEST_F(StoreFile, AnEmptyFileBecomesARecord) {
    std::ofstream(path_).close();
    store::RecordStore store(path_);
    record_one(store, "GSTUSER01", 0);
    EXPECT_EQ(store.list().size(), 1u);
}

TEST_F(StoreFile, AFailedUpdateOfTheTablesLeavesNoneOfItBehind) {
    // A table of that name already there makes the update fail after its first steps.
    raw("CREATE TABLE fetch_rows (other TEXT)");

    const std::string error = store_error_of([&] { store::RecordStore store(path_); });
    EXPECT_NE(error.find("fetch_rows"), std::string::npos) << error;
    EXPECT_EQ(raw("PRAGMA user_version"), "0");
    EXPECT_EQ(raw("SELECT count(*) FROM sqlite_master WHERE name = 'fetches'"), "0");
    EXPECT_EQ(raw("PRAGMA integrity_check"), "ok");
}

TEST_F(StoreFile, ANewerVersionIsRefusedAndLeftAsItIs) {
    {
        store::RecordStore store(path_);
        record_one(store, "GSTUSER01", 0);
    }
    raw("PRAGMA user_version = " + std::to_string(store::kSchemaVersion + 1));
    const std::string bytes = read(path_);

    const std::string error = store_error_of([&] { store::RecordStore store(path_); });
    EXPECT_NE(error.find("newer version"), std::string::npos) << error;
    EXPECT_NE(error.find(path_.string()), std::string::npos) << error;
    EXPECT_EQ(read(path_), bytes);
}

TEST_F(StoreFile, AFileThatIsNoDatabaseIsRefusedAndLeftAsItIs) {
    std::string garbage;
    for (int i = 0; i < 512; ++i) {
        garbage += "not a database, ";
    }
    std::ofstream(path_, std::ios::binary) << garbage;

    const std::string error = store_error_of([&] { store::RecordStore store(path_); });
    EXPECT_NE(error.find("not a database"), std::string::npos) << error;
    EXPECT_EQ(read(path_), garbage);
}

TEST_F(StoreFile, AMissingFolderIsAStoreError) {
    const std::string error =
        store_error_of([&] { store::RecordStore store(dir_ / "gone" / "ewaybill.db"); });
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

// Run by a user whom the file's mode binds: one recorded fetch, then the file made read-only.
// Answers what went wrong, or nothing.
std::string read_only_case(const std::filesystem::path& path) {
    {
        store::RecordStore store(path);
        record_one(store, "GSTUSER01", 0);
    }
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    const std::string error = store_error_of([&] {
        store::RecordStore store(path);
        record_one(store, "GSTUSER01", 1);
    });
    if (error.find("readonly") == std::string::npos ||
        error.find(path.string()) == std::string::npos) {
        return "not refused as read-only, naming the file: " + error;
    }
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    store::RecordStore store(path);
    if (store.list().size() != 1) {
        return "the recorded fetch is not whole";
    }
    return {};
}

TEST_F(StoreFile, AReadOnlyFileIsAStoreErrorOnWrite) {
    if (::geteuid() != 0) {
        EXPECT_EQ(read_only_case(path_), "");
        return;
    }
    // The mode binds no root: the case runs in a child as nobody, in a folder of nobody's.
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(::chown(dir_.c_str(), kNobody, kNobody), 0);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
                std::cerr << "cannot become nobody";
                std::_Exit(2);
            }
            const std::string failure = read_only_case(path_);
            std::cerr << failure;
            std::_Exit(failure.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(StoreFile, TwoThreadsRecordAtOnce) {
    constexpr int kChunks = 40;
    std::string failures[2];
    auto work = [&](int thread) {
        try {
            store::RecordStore store(path_);  // each opens the new file as the other does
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

    store::RecordStore store(path_);
    EXPECT_EQ(store.list().size(), 2u * kChunks);
    EXPECT_EQ(to_cells(store.latest(chunk("GSTUSER01", kChunks - 1))->answer.rows),
              (Cells{{"331234567890", "ACT"}}));
    EXPECT_EQ(raw("PRAGMA integrity_check"), "ok");
}

}  // namespace
