/*
 * Checks how the program reads its settings: the text of config.env, its loading into the
 * environment, the single values taken from it and the search for the browser driver. Parsing and
 * value rules are tested with plain strings. Loading changes the real environment, so those tests
 * use a guard that restores it and a scratch folder for files. The driver search gets its
 * variables through a lookup function and needs only the folder, apart from a last test that looks
 * at the system's own files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "log_capture.h"
#include "settings/config_env.h"
#include "settings/diagnostics_setting.h"
#include "settings/driver_search.h"
#include "settings/page_wait_setting.h"

namespace fs = std::filesystem;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

TEST(ConfigEnvSyntax, ReadsPairsAndSkipsTheRest) {
    struct Case {
        const char* name;
        std::string text;
        Entries entries;
        // Line numbers counted from 1, blank lines included.
        std::vector<int> malformed;
    };
    const Case cases[] = {
        {"pairs",
         "CHROME_DRIVER_PATH=/opt/cd\nDEBUG_HEADLESS=true\n",
         {{"CHROME_DRIVER_PATH", "/opt/cd"}, {"DEBUG_HEADLESS", "true"}},
         {}},
        {"comments_and_blank_lines", "# driver\n\n   \n  # indented\nA=1\n", {{"A", "1"}}, {}},
        {"blanks_around_key_and_value", "  A =  some value \t\n", {{"A", "some value"}}, {}},
        {"double_quotes_removed_once", "A=\"\"x\"\"\n", {{"A", "\"x\""}}, {}},
        {"single_quotes_removed",
         "A='C:\\Program Files\\cd'",
         {{"A", "C:\\Program Files\\cd"}},
         {}},
        {"mismatched_quotes_kept", "A=\"x'\nB=\"", {{"A", "\"x'"}, {"B", "\""}}, {}},
        {"equals_in_value", "A=b=c", {{"A", "b=c"}}, {}},
        {"empty_value", "A=\nB=\"\"", {{"A", ""}, {"B", ""}}, {}},
        {"crlf_line_ends", "A=1\r\nB=2\r\n", {{"A", "1"}, {"B", "2"}}, {}},
        {"line_without_equals_numbered",
         "A=1\nsecret-token\n\nB=2\n=x\n",
         {{"A", "1"}, {"B", "2"}},
         {2, 5}},
        {"empty_text", "", {}, {}},
    };
    for (const Case& c : cases) {
        const settings::ConfigEnv config = settings::parse_config_env(c.text);
        EXPECT_EQ(config.entries, c.entries) << c.name;
        EXPECT_EQ(config.malformed_lines, c.malformed) << c.name;
    }
}

// Saves and restores the variables a test changes.
class EnvironmentGuard {
  public:
    // Must be made before the test's first setenv, since it saves what it finds now. It does not
    // clear the variables.
    explicit EnvironmentGuard(std::vector<std::string> names) : names_(std::move(names)) {
        for (const auto& name : names_) {
            if (const char* value = std::getenv(name.c_str())) {
                saved_[name] = value;
            }
        }
    }
    ~EnvironmentGuard() {
        // A name without a saved value was unset before and is unset again; setting it to "" would
        // leave it present, which the loader treats differently.
        for (const auto& name : names_) {
            if (auto it = saved_.find(name); it != saved_.end()) {
                setenv(name.c_str(), it->second.c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

  private:
    std::vector<std::string> names_;
    // Holds only names that were set, also those set to an empty value.
    std::map<std::string, std::string> saved_;
};

class TempFolder : public testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep runs at the same time apart.
        root_ = fs::temp_directory_path() /
                ("app_settings_" + std::to_string(getpid()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same id may have left, so each test starts with
        // an empty folder.
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    // Writes a file under the scratch folder, making the folders it needs, and returns its full
    // path. An existing file is overwritten.
    fs::path file(const fs::path& relative, const std::string& text = "",
                  bool executable = false) const {
        const fs::path path = root_ / relative;
        fs::create_directories(path.parent_path());
        // The stream is a temporary and closes at the end of this statement, so the text is
        // written before the path is used.
        std::ofstream(path) << text;
        if (executable) {
            // The driver search on PATH passes over a file that may not be run, so tests for it
            // ask for this.
            fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
        }
        return path;
    }
    fs::path root_;
};

using LoadConfigEnv = TempFolder;

TEST_F(LoadConfigEnv, AddsKeysWithoutOverridingTheEnvironment) {
    EnvironmentGuard guard({"APP_TEST_FROM_FILE", "APP_TEST_PRESENT", "APP_TEST_EMPTY"});
    setenv("APP_TEST_PRESENT", "from environment", 1);
    // Set but empty still counts as present: the file's value must not replace it.
    setenv("APP_TEST_EMPTY", "", 1);
    LogCapture log;
    settings::load_config_env(file("config.env",
                                   "APP_TEST_FROM_FILE=\"file value\"\nAPP_TEST_PRESENT=file\n"
                                   "APP_TEST_EMPTY=file\nhunter2\n"));
    EXPECT_STREQ(std::getenv("APP_TEST_FROM_FILE"), "file value");
    EXPECT_STREQ(std::getenv("APP_TEST_PRESENT"), "from environment");
    EXPECT_STREQ(std::getenv("APP_TEST_EMPTY"), "");
    // The line without an equals sign is the fourth. It is reported by number and the good lines
    // before it still take effect.
    EXPECT_NE(log.text().find("[WARNING] - config.env line 4 "), std::string::npos) << log.text();
    EXPECT_EQ(log.text().find("hunter2"), std::string::npos) << "the line's text was logged";
}

TEST_F(LoadConfigEnv, MissingFileIsSilentAndUnreadableFileWarns) {
    EnvironmentGuard guard({"APP_TEST_X"});
    LogCapture log;
    settings::load_config_env(root_ / "absent.env");
    EXPECT_EQ(log.text(), "");
    // A folder in the file's place exists but cannot be read as a file, which tells a failed read
    // from a missing file.
    fs::create_directories(root_ / "folder.env");
    settings::load_config_env(root_ / "folder.env");
    EXPECT_NE(log.text().find("[WARNING] - Could not read config.env: Is a directory"),
              std::string::npos)
        << log.text();
    // The lone byte E9 is not valid UTF-8, and the entry of such a file does not reach the
    // environment.
    settings::load_config_env(file("latin1.env", "APP_TEST_X=caf\xE9"));
    EXPECT_EQ(std::getenv("APP_TEST_X"), nullptr);
}

TEST(HeadlessFlag, OnlyTrueInAnyCaseBetweenBlanks) {
    // Only the word "true" counts: "1" and "yes" leave it off, though the fixed pauses below
    // accept them.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {" TRUE ", true}, {"true", true}, {"True\n", true}, {"\ttRuE", true}, {"1", false},
        {"yes", false},   {"", false},    {"false", false}, {"truee", false}, {std::nullopt, false},
    };
    for (const auto& [value, headless] : cases) {
        EXPECT_EQ(settings::headless_from(value), headless) << value.value_or("(absent)");
    }
}

TEST(DiagnosticsSetting, OnUnlessTurnedOffInAnyCaseBetweenBlanks) {
    // The default is the other way round from the headless flag: an unknown word such as "falsey"
    // leaves diagnostics on, and just "false", "0", "no" and "off" turn them off.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, true}, {"true", true},   {"", true},         {"yes", true},
        {"falsey", true},     {"false", false}, {" FALSE ", false}, {"False\n", false},
        {"0", false},         {"no", false},    {"Off", false},
    };
    for (const auto& [value, wanted] : cases) {
        EXPECT_EQ(settings::diagnostics_wanted(value), wanted) << value.value_or("(absent)");
    }
}

TEST(PageWaitSetting, LimitIsAWholeNumberOfSecondsFrom5To600) {
    // A result of -1 marks a value that must be refused. Blank means the default of 60, and
    // leading zeros do not make a number octal: "0042" is 42. The last value has twenty digits and
    // is too large for 64 bits; it must be refused, not wrapped round into the range.
    const std::pair<std::optional<std::string>, int> cases[] = {
        {std::nullopt, 60}, {"", 60},        {" ", 60},    {"5", 5},
        {" 600\n", 600},    {"60", 60},      {"0042", 42}, {"4", -1},
        {"601", -1},        {"1000000", -1}, {"-10", -1},  {"+10", -1},
        {"10.5", -1},       {"10 s", -1},    {"ten", -1},  {"99999999999999999999", -1},
    };
    for (const auto& [value, seconds] : cases) {
        const std::string label = value.value_or("(absent)");
        if (seconds < 0) {
            // A value out of range is an error and is not moved to the nearest limit, so "4" does
            // not become 5.
            EXPECT_THROW(settings::page_wait_setting_from(value, std::nullopt),
                         settings::InvalidPageWait)
                << label;
            continue;
        }
        EXPECT_EQ(settings::page_wait_setting_from(value, std::nullopt).limit,
                  std::chrono::seconds(seconds))
            << label;
    }
}

TEST(PageWaitSetting, DownloadLimitIsItsOwnSetting) {
    const std::pair<std::optional<std::string>, int> cases[] = {
        {std::nullopt, 30}, {"", 30}, {"5", 5}, {" 120 ", 120}, {"4", -1}, {"601", -1}, {"1m", -1},
    };
    for (const auto& [value, seconds] : cases) {
        const std::string label = value.value_or("(absent)");
        if (seconds < 0) {
            // Written out in place of EXPECT_THROW because the key in the exception is checked
            // too: two settings share this range and the message must blame the right one.
            try {
                settings::page_wait_setting_from(std::nullopt, std::nullopt, value);
                ADD_FAILURE() << label << " was taken";
            } catch (const settings::InvalidPageWait& error) {
                EXPECT_EQ(error.key(), "DOWNLOAD_WAIT_SECONDS") << label;
            }
            continue;
        }
        // The page limit is 20, neither default, so a download value that leaked into it, or the
        // reverse, would show.
        const auto setting = settings::page_wait_setting_from("20", std::nullopt, value);
        EXPECT_EQ(setting.download_limit, std::chrono::seconds(seconds)) << label;
        EXPECT_EQ(setting.limit, std::chrono::seconds(20)) << label;
    }
}

TEST(PageWaitSetting, FixedPausesOnlyWhenSwitchedOn) {
    // Off unless clearly switched on, so a misspelt "truee" leaves the pauses off.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, false}, {"", false},      {"false", false}, {"0", false},
        {"no", false},         {"truee", false}, {"true", true},   {" TRUE ", true},
        {"1", true},           {"Yes", true},    {"on", true},
    };
    for (const auto& [value, fixed] : cases) {
        EXPECT_EQ(settings::page_wait_setting_from(std::nullopt, value).fixed_pauses, fixed)
            << value.value_or("(absent)");
    }
}

TEST(ProgramFolder, IsTheFolderPartOfTheCommand) {
    EXPECT_EQ(settings::program_folder_of("/opt/ewaybill/bin/ewaybill"), "/opt/ewaybill/bin");
    EXPECT_EQ(settings::program_folder_of("bin/ewaybill"), "bin");
    EXPECT_EQ(settings::program_folder_of("./ewaybill"), ".");
    // A command without a slash has no folder part and gives the current folder, not an empty
    // path; the empty command does the same.
    EXPECT_EQ(settings::program_folder_of("ewaybill"), ".");
    EXPECT_EQ(settings::program_folder_of(""), ".");
}

using DriverSearch = TempFolder;

TEST_F(DriverSearch, FollowsTheOrderOfPlaces) {
    // The places are filled from the weakest to the strongest and earlier files are left standing,
    // so each step shows that the new place beats the ones before it.
    const fs::path bin = root_ / "tool" / "bin";
    fs::create_directories(bin);
    std::map<std::string, std::string> env;
    // Holds the map by reference, so a change to env between two searches is seen by the next one.
    const settings::EnvLookup lookup =
        [&env](const std::string& name) -> std::optional<std::string> {
        if (auto it = env.find(name); it != env.end()) {
            return it->second;
        }
        return std::nullopt;
    };

    // Nothing anywhere: the program folder's path, unchecked.
    env["PATH"] = (root_ / "nowhere").string();
    EXPECT_EQ(settings::find_chrome_driver(bin, lookup), (bin / "chromedriver").string());

    // On PATH, as a full path; a file there that may not be run is passed over.
    file("plain/chromedriver", "not executable");
    file("path2/chromedriver", "#!/bin/sh\n", true);
    // Three entries in turn: a folder that does not exist, one whose file may not be run, and one
    // whose file may. The search must get past the first two.
    env["PATH"] =
        "relative-missing:" + (root_ / "plain").string() + ":" + (root_ / "path2").string();
    EXPECT_EQ(settings::find_chrome_driver(bin, lookup),
              (root_ / "path2" / "chromedriver").string());

    // In the program folder beats PATH.
    file("tool/bin/chromedriver");
    // This file may not be run and is still chosen over the one on PATH: the run permission
    // matters only in the search along PATH.
    EXPECT_EQ(settings::find_chrome_driver(bin, lookup), (bin / "chromedriver").string());

    // Beside the program folder's parent beats both, absolute and normalised.
    file("tool/chromedriver");
    // The folder is given as bin/./../bin, which is bin again. Without normalising, the dots would
    // stay in the result and the comparison would fail.
    EXPECT_EQ(settings::find_chrome_driver(bin / "." / ".." / "bin", lookup),
              (root_ / "tool" / "chromedriver").string());

    // An empty CHROME_DRIVER_PATH is as good as none; a set one wins, unchanged.
    env["CHROME_DRIVER_PATH"] = "";
    EXPECT_EQ(settings::find_chrome_driver(bin, lookup),
              (root_ / "tool" / "chromedriver").string());
    env["CHROME_DRIVER_PATH"] = " ./missing driver ";
    // The blanks at both ends are kept and the file does not exist, so the value is neither
    // trimmed nor checked here.
    EXPECT_EQ(settings::find_chrome_driver(bin, lookup), " ./missing driver ");
}

TEST_F(DriverSearch, FindsOnPathWithEmptyEntriesAndNoPath) {
    file("path/chromedriver", "", true);
    const auto found =
        settings::find_on_path("chromedriver", "::" + (root_ / "path").string() + ":");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, root_ / "path" / "chromedriver");
    EXPECT_FALSE(settings::find_on_path("chromedriver", (root_ / "none").string()).has_value());

    const settings::EnvLookup empty = [](const std::string&) { return std::nullopt; };
    // With no PATH at all the search ends as it does when nothing is found: the path in the
    // program folder, though that folder was never made.
    EXPECT_EQ(settings::find_chrome_driver(root_ / "bin", empty),
              (root_ / "bin" / "chromedriver").string());
}

// As packaged: the program in /usr/bin, Debian's chromium-driver beside it. No PATH
// and no setting, so only the search from the program folder can find it.
TEST(DriverSearchOnThisSystem, ProgramInUsrBinFindsDebiansDriver) {
    // The search returns this path even when no file is there, so without this check the test
    // would pass on a system that has no driver.
    ASSERT_TRUE(fs::exists("/usr/bin/chromedriver")) << "chromium-driver is not installed";
    // A driver in /usr, the parent of the program folder, would be chosen first and hide the one
    // being tested.
    ASSERT_FALSE(fs::exists("/usr/chromedriver"));
    const settings::EnvLookup nothing = [](const std::string&) { return std::nullopt; };
    EXPECT_EQ(
        settings::find_chrome_driver(settings::program_folder_of("/usr/bin/ewaybill"), nothing),
        "/usr/bin/chromedriver");
}

}  // namespace
