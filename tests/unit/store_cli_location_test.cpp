// Which record ewaybill-store reads: --db, else STORE_URL from the environment or config.env,
// else the data folder's file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "store_cli/record_location.h"

namespace {

namespace fs = std::filesystem;

class CommandRecordLocation : public testing::Test {
  protected:
    void SetUp() override {
        saved_home_ = std::getenv("HOME");
        home_ = fs::temp_directory_path() / ("store_cli_location_" + std::to_string(getpid()));
        fs::create_directories(home_ / "Orvane");
        setenv("HOME", home_.c_str(), 1);
        unsetenv("STORE_URL");
    }
    void TearDown() override {
        unsetenv("STORE_URL");
        setenv("HOME", saved_home_.c_str(), 1);
        fs::remove_all(home_);
    }
    void write_config(const std::string& text) {
        std::ofstream(home_ / "Orvane" / "config.env") << text;
    }
    fs::path home_;
    std::string saved_home_;
};

TEST_F(CommandRecordLocation, WithoutSettingsItIsTheDataFoldersFile) {
    const auto location = store_cli::record_location(std::nullopt);
    ASSERT_FALSE(location.is_server());
    EXPECT_EQ(location.file(), home_ / "Orvane" / "ewaybill.db");
}

TEST_F(CommandRecordLocation, ConfigEnvNamesTheServerAndTheEnvironmentWins) {
    write_config("STORE_URL=postgresql://clerk@files.local:5433/office\n");
    auto location = store_cli::record_location(std::nullopt);
    ASSERT_TRUE(location.is_server());
    EXPECT_EQ(location.server().host, "files.local");
    EXPECT_EQ(location.server().port, 5433);

    setenv("STORE_URL", "postgresql://clerk@127.0.0.1/books", 1);
    location = store_cli::record_location(std::nullopt);
    ASSERT_TRUE(location.is_server());
    EXPECT_EQ(location.server().database, "books");
}

TEST_F(CommandRecordLocation, DbOptionWinsOverStoreUrl) {
    setenv("STORE_URL", "postgresql://clerk@127.0.0.1/books", 1);
    const auto location = store_cli::record_location("/tmp/other.db");
    ASSERT_FALSE(location.is_server());
    EXPECT_EQ(location.file(), fs::path("/tmp/other.db"));
}

TEST_F(CommandRecordLocation, AStoreUrlWithAPasswordIsRefused) {
    write_config("STORE_URL=postgresql://clerk:secret@127.0.0.1/books\n");
    EXPECT_THROW(store_cli::record_location(std::nullopt), store::StoreUrlError);
}

}  // namespace
