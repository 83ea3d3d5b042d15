// Run under tests/with_secret_service.sh (SecretService.*) or with a session bus address that
// leads nowhere (NoSecretService.*); ctest does both.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "keyring/password_store.h"

namespace fs = std::filesystem;
using keyring::PasswordLookup;
using State = keyring::PasswordLookup::State;

namespace {

// The default portal of the helpers below. Some tests spell the full key out as a literal,
// trailing slash included, so those literals have to change together with this value.
constexpr const char* portal = "https://ewaybillgst.gov.in/";

// The store refuses the application's thread, so every call runs on a thread of its own.
template <typename Call>
auto on_worker(Call call) {
    // The result is built empty first, so Call has to return a default-constructible type and not
    // void. join() makes the worker's write visible here. An exception leaving call() on the
    // worker would end the whole process, so throwing calls can't be tested through this helper.
    decltype(call()) result;
    std::thread worker([&] { result = call(); });
    worker.join();
    return result;
}

// Each call makes its own SystemKeyring on the worker, so a test that reads after storing sees
// what the keyring holds and not what an object remembered.
PasswordLookup read(const std::string& username, const std::string& base = portal) {
    return on_worker([&] { return keyring::SystemKeyring().read(username, base); });
}

// An empty optional means the password was stored; otherwise it holds the reason for the failure.
// The password comes before the base here, so that the base can have a default, while
// SystemKeyring::store takes the base first.
std::optional<std::string> store(const std::string& username, const std::string& password,
                                 const std::string& base = portal) {
    return on_worker([&] { return keyring::SystemKeyring().store(username, base, password); });
}

// Wraps text in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again: a'b becomes 'a'\''b'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// An administrator's command, as the README gives it, with the password on its input.
void secret_tool_store_entry(const std::string& key, const std::string& password) {
    // printf with %s adds no newline, which would otherwise become part of the stored password,
    // and leaves percent signs and backslashes in the password alone.
    const std::string command = "printf '%s' " + quoted(password) +
                                " | secret-tool store --label=" + quoted("E-Waybill " + key) +
                                " user " + quoted(key) + " server ewaybill type plaintext";
    // The status of a pipeline is that of its last command, so this checks secret-tool and not
    // printf.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Account entries are keyed as the username, an @ and the portal's address; plain entries go
// through secret_tool_store_entry with their key unchanged.
void secret_tool_store(const std::string& username, const std::string& password) {
    secret_tool_store_entry(username + "@" + portal, password);
}

// Reads until the command closes its output. A line longer than 255 characters arrives in pieces
// and is joined again here. The exit status is dropped, so callers judge by the text alone.
std::string output_of(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
    std::string out;
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) {
        out += buffer.data();
    }
    return out;
}

// The output is returned untrimmed, so a comparison with it also notices an added newline.
std::string secret_tool_lookup(const std::string& key) {
    return output_of("secret-tool lookup user " + quoted(key) + " server ewaybill");
}

// Each entry that secret-tool finds prints one "[/org/freedesktop/secrets/...]" line.
std::size_t entries_for(const std::string& key) {
    // Both output streams are merged, so the count does not depend on which one carries the path
    // lines.
    const std::string found =
        output_of("secret-tool search --all user " + quoted(key) + " server ewaybill 2>&1");
    std::size_t count = 0;
    for (auto at = found.find("[/"); at != std::string::npos; at = found.find("[/", at + 1)) {
        ++count;
    }
    return count;
}

class SecretService : public testing::Test {
  protected:
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so without the
    // variable no test here reads or writes an entry.
    void SetUp() override {
        // Never a person's own keyring.
        if (std::getenv("EWAYBILL_TEST_KEYRING") == nullptr) {
            GTEST_FAIL() << "run under tests/with_secret_service.sh";
        }
    }
};

TEST_F(SecretService, AnAccountWithoutEntryIsAbsent) {
    const PasswordLookup lookup = read("NOBODY01");
    EXPECT_EQ(lookup.state, State::absent) << lookup.reason;
    EXPECT_EQ(lookup.password, "");
}

TEST_F(SecretService, ReadsWhatSecretToolStored) {
    // The password holds a space, a comma and both kinds of quote; the single quote takes the
    // escape branch of quoted().
    secret_tool_store("GSTUSER01", "Pa55 w,rd\"'");
    const PasswordLookup lookup = read("GSTUSER01");
    EXPECT_EQ(lookup.state, State::found) << lookup.reason;
    EXPECT_EQ(lookup.password, "Pa55 w,rd\"'");
}

TEST_F(SecretService, ReadsAnEntryByItsPlainKey) {
    secret_tool_store_entry("STORE_URL", "db pa55");
    // A second entry whose key merely begins with STORE_URL. read_entry must match the whole key,
    // or it could return this password instead.
    secret_tool_store("STORE_URL", "a portal password");
    const PasswordLookup lookup = on_worker([] { return keyring::read_entry("STORE_URL"); });
    EXPECT_EQ(lookup.state, State::found) << lookup.reason;
    EXPECT_EQ(lookup.password, "db pa55");
    EXPECT_EQ(on_worker([] { return keyring::read_entry("OTHER_KEY"); }).state, State::absent);
}

// The entry exists but holds nothing, and the caller is told the same as when there is no entry.
TEST_F(SecretService, AnEmptyEntryIsAbsent) {
    secret_tool_store("EMPTY01", "");
    EXPECT_EQ(read("EMPTY01").state, State::absent);
}

TEST_F(SecretService, StoredPasswordIsReadBackAndSeenBySecretTool) {
    const std::string password = "s\xC3\xA9same \xE2\x82\xAC 1";  // non-ASCII survives
    ASSERT_EQ(store("GSTUSER02", password), std::nullopt);
    const PasswordLookup lookup = read("GSTUSER02");
    EXPECT_EQ(lookup.state, State::found) << lookup.reason;
    EXPECT_EQ(lookup.password, password);
    // Reading back through secret-tool as well proves that the key and attributes written by the
    // store are those an administrator would use.
    EXPECT_EQ(secret_tool_lookup("GSTUSER02@https://ewaybillgst.gov.in/"), password);
}

TEST_F(SecretService, StoringAgainReplacesThePassword) {
    secret_tool_store("GSTUSER03", "old");
    ASSERT_EQ(entries_for("GSTUSER03@https://ewaybillgst.gov.in/"), 1u);
    ASSERT_EQ(store("GSTUSER03", "new"), std::nullopt);
    // The administrator's entry is gone, not merely hidden by a second one.
    EXPECT_EQ(entries_for("GSTUSER03@https://ewaybillgst.gov.in/"), 1u);
    EXPECT_EQ(read("GSTUSER03").password, "new");
    // The first store replaced an entry made by secret-tool, this one replaces the store's own;
    // the count has to stay at one both times.
    ASSERT_EQ(store("GSTUSER03", "newer"), std::nullopt);
    EXPECT_EQ(read("GSTUSER03").password, "newer");
    EXPECT_EQ(entries_for("GSTUSER03@https://ewaybillgst.gov.in/"), 1u);
}

TEST_F(SecretService, EachUserAndPortalHasItsOwnEntry) {
    ASSERT_EQ(store("GSTUSER04", "on the portal"), std::nullopt);
    // Stored without a trailing slash and read below with one: both spellings of the base must
    // lead to the same entry.
    ASSERT_EQ(store("GSTUSER04", "on the simulator", "http://127.0.0.1:8080"), std::nullopt);
    EXPECT_EQ(read("GSTUSER04").password, "on the portal");
    EXPECT_EQ(read("GSTUSER04", "http://127.0.0.1:8080/").password, "on the simulator");
    // Usernames are matched in full and by case, so neither the lower-case form nor a prefix finds
    // the entry.
    EXPECT_EQ(read("gstuser04").state, State::absent);
    EXPECT_EQ(read("GSTUSER0").state, State::absent);
}

// Worker threads come and go during a run; the keyring keeps answering.
TEST_F(SecretService, AnswersThreadsThatComeAndGoAndRunAtOnce) {
    ASSERT_EQ(store("GSTUSER05", "five"), std::nullopt);
    // Each read starts and ends its own thread, so the later rounds come after earlier threads
    // have gone.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(read("GSTUSER05").password, "five") << "round " << round;
    }
    // Sized before the threads start, so each one writes to its own element without a lock and the
    // vector never moves. The threads call the keyring directly because on_worker joins before it
    // returns and would run them one after another.
    std::vector<PasswordLookup> lookups(4);
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < lookups.size(); ++i) {
        workers.emplace_back(
            [&lookups, i] { lookups[i] = keyring::SystemKeyring().read("GSTUSER05", portal); });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    for (const PasswordLookup& lookup : lookups) {
        EXPECT_EQ(lookup.password, "five");
    }
}

TEST_F(SecretService, RefusesTheApplicationThread) {
    keyring::SystemKeyring store;
    // Called without on_worker on purpose: the test body runs on the thread that made the
    // QCoreApplication in main.
    EXPECT_THROW(store.read("GSTUSER01", portal), std::logic_error);
}

class NoSecretService : public testing::Test {
  protected:
    void SetUp() override {
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (bus == nullptr || std::string(bus).find("nowhere") == std::string::npos) {
            GTEST_FAIL() << "run with DBUS_SESSION_BUS_ADDRESS leading nowhere";
        }
        // The process id keeps test processes running at the same time out of each other's folder.
        home_ = fs::temp_directory_path() / ("keyring_home_" + std::to_string(getpid()));
        fs::create_directories(home_);
        // HOME and both XDG folders are redirected, so a file written to any of these places lands
        // under home_, where the test can find it.
        setenv("HOME", home_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home_ / ".local/share").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(home_); }
    fs::path home_;
};

TEST_F(NoSecretService, ReadIsUnreachableWithTheReason) {
    const PasswordLookup lookup = read("GSTUSER01");
    EXPECT_EQ(lookup.state, State::unreachable);
    EXPECT_FALSE(lookup.reason.empty());
    EXPECT_EQ(lookup.password, "");
}

TEST_F(NoSecretService, StoreFailsWithTheReasonAndWritesNoFile) {
    const std::optional<std::string> failure = store("GSTUSER01", "never on disk");
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->empty());
    // The reason may be shown or logged, so it must not repeat the password.
    EXPECT_EQ(failure->find("never on disk"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(home_)) << "something was written under " << home_;
}

}  // namespace

// The tests need their own main because the store's thread check needs an application object,
// created here on the thread that runs the tests.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
