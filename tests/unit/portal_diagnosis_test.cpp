// What a saved page may hold (secrets blanked), how saved files are named, and how the
// folder keeps only the newest of them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "portal/diagnosis_files.h"
#include "portal/secret_redaction.h"

namespace fs = std::filesystem;

namespace {

using Secrets = std::vector<std::string>;

// A page can carry the same secret raw, as HTML references or percent-encoded, so each row gives a
// form in which it could survive in a saved file. A match is replaced by eight asterisks whatever
// its length, so the length is not given away either.
TEST(SecretRedaction, BlanksEveryFormOfEverySecret) {
    struct Case {
        const char* name;
        std::string text;
        Secrets secrets;
        std::string redacted;
    };
    // Holds the four characters that HTML escapes in different ways: ampersand, less-than, double
    // quote and apostrophe.
    const std::string password = "s3cr&t<\"pw'";
    // Escaped and raw characters may be mixed within one occurrence, and any letter may be a
    // numeric reference: &#120; is x and &#x4B; is K. In the overlap row the shorter secret is
    // listed first; blanking it first would leave "def" readable. Secrets are trimmed before the
    // search, so a blank one is dropped instead of matching every gap in the page. A match needs
    // the whole secret, so a mere beginning of it stays.
    const Case cases[] = {
        {"raw, each occurrence", "a pw1 b pw1 c pw1", {"pw1"}, "a ******** b ******** c ********"},
        {"in an attribute, escaped",
         R"(<input value="s3cr&amp;t&lt;&quot;pw'">)",
         {password},
         R"(<input value="********">)"},
        {"in text, escaped", "<p>s3cr&amp;t&lt;\"pw'</p>", {password}, "<p>********</p>"},
        {"escaped and raw side by side",
         "s3cr&t<\"pw' s3cr&amp;t&lt;&quot;pw&#39;",
         {password},
         "******** ********"},
        {"apostrophe by name and by hex",
         "s3cr&amp;t&lt;&quot;pw&apos; s3cr&#x26;t&#60;\"pw&#x27;",
         {password},
         "******** ********"},
        {"plain letters as numeric references", "&#120;7&#x4B;q", {"x7Kq"}, "********"},
        {"percent-encoded in an address",
         "login?p=s3cr%26t%3C%22pw%27&x=1",
         {password},
         "login?p=********&x=1"},
        {"trimmed before use", "code x7Kq typed", {" x7Kq\t"}, "code ******** typed"},
        {"several secrets", "246810 and x7Kq", {"x7Kq", "246810"}, "******** and ********"},
        {"the longer of two overlapping secrets wins", "abcdef", {"abc", "abcdef"}, "********"},
        {"non-ASCII, raw and referenced",
         "\xE0\xA4\xAA\xE0\xA4\xBE &#2346;&#x93e;",
         {"\xE0\xA4\xAA\xE0\xA4\xBE"},
         "******** ********"},
        {"a prefix alone is kept", "s3cr&amp;t&lt;", {password}, "s3cr&amp;t&lt;"},
        {"an empty secret blanks nothing", "<html>page</html>", {"", "x7Kq"}, "<html>page</html>"},
        {"a blank secret blanks nothing", "a  b", {"  ", "\t"}, "a  b"},
        {"an unknown reference is not a character", "pw&bogus;1", {"pw'1"}, "pw&bogus;1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(portal::redact_secrets(c.text, c.secrets), c.redacted) << c.name;
    }
}

// A local time, as the program's clock would give it.
std::chrono::system_clock::time_point local_time(int hour, int minute, int second) {
    std::tm local{};
    // The tm fields count years from 1900 and months from 0, so 3 is April.
    local.tm_year = 2024 - 1900;
    local.tm_mon = 3;
    local.tm_mday = 30;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // A value of -1 lets mktime work out daylight saving itself, so the wall-clock time in the
    // file names is the one asked for in any time zone.
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

class DiagnosisFolder : public testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("diagnosis_" + std::to_string(getpid()) + "_" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that was cut short may have left under the same process id.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Writes a small file and dates it back by age_seconds, so a test sets the order of age
    // without waiting.
    void put(const std::string& name, int age_seconds = 0) {
        std::ofstream(folder_ / name) << name;
        // Set after the write, because writing to the file would renew its time. The stream is a
        // temporary and has closed by now.
        fs::last_write_time(folder_ / name,
                            fs::file_time_type::clock::now() - std::chrono::seconds(age_seconds));
    }
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            found.insert(entry.path().filename().string());
        }
        return found;
    }
    std::string stem(const std::string& step, int second = 2) const {
        return portal::diagnosis_file_stem(folder_, local_time(10, 15, second), step)
            .filename()
            .string();
    }
    fs::path folder_;
};

TEST_F(DiagnosisFolder, NamesAreTheLocalTimeAndTheStep) {
    EXPECT_EQ(stem("chunk"), "20240430-101502-chunk");
    // Hour, minute and second are each padded to two digits, so 9:05:07 becomes 090507.
    EXPECT_EQ(portal::diagnosis_file_stem(folder_, local_time(9, 5, 7), "menu"),
              folder_ / "20240430-090507-menu");
}

TEST_F(DiagnosisFolder, SameStepInTheSameSecondGetsTheNextNumber) {
    // The stem carries no extension, so the number is chosen by looking at what the folder already
    // holds: the first repeat gets -2.
    put("20240430-101502-chunk.html");
    EXPECT_EQ(stem("chunk"), "20240430-101502-chunk-2");
    // A .png alone makes number 2 taken; reusing it would pair an old picture with a new page.
    put("20240430-101502-chunk-2.png");  // half a pair left behind still counts
    EXPECT_EQ(stem("chunk"), "20240430-101502-chunk-3");
    // Another step, or another second, starts afresh.
    EXPECT_EQ(stem("download"), "20240430-101502-download");
    EXPECT_EQ(stem("chunk", 3), "20240430-101503-chunk");
}

TEST_F(DiagnosisFolder, KeepsTheFortyNewestOfItsOwnFiles) {
    // 23 pairs, the oldest first, and files the program did not write.
    for (int pair = 0; pair < 23; ++pair) {
        // Adding 1000 and cutting two digits pads the minute: pair 7 gives 1007 and then "07", so
        // the stems run from 100000 to 102200.
        const std::string stem = "20240430-10" + std::to_string(1000 + pair).substr(2) + "00-chunk";
        // Each pair is ten seconds newer than the one before, and its picture a second newer than
        // its page: pair 0 is 1000 and 999 seconds old, pair 22 is 780 and 779.
        put(stem + ".html", 1000 - pair * 10);
        put(stem + ".png", 1000 - pair * 10 - 1);
    }
    // Both strangers are older than all the saved pages, so they would be the first to go if they
    // were counted. The second has a proper stem and differs in its extension alone.
    put("notes.txt", 5000);
    put("20240430-100000-chunk.txt", 5000);
    // The result is empty although six files are deleted here, so it is not a list of what was
    // removed.
    EXPECT_TRUE(portal::keep_newest_diagnosis_files(folder_).empty());

    const std::set<std::string> left = names();
    // Of 46 saved files the 40 newest stay and the three oldest pairs go; the two strangers bring
    // the count to 42.
    EXPECT_EQ(left.size(), 42u);
    EXPECT_TRUE(left.contains("notes.txt"));
    EXPECT_TRUE(left.contains("20240430-100000-chunk.txt"));
    for (const char* gone :
         {"20240430-100000-chunk", "20240430-100100-chunk", "20240430-100200-chunk"}) {
        EXPECT_FALSE(left.contains(std::string(gone) + ".html")) << gone;
        EXPECT_FALSE(left.contains(std::string(gone) + ".png")) << gone;
    }
    EXPECT_TRUE(left.contains("20240430-100300-chunk.html"));
    EXPECT_TRUE(left.contains("20240430-102200-chunk.png"));
}

TEST_F(DiagnosisFolder, OrderIsByModificationTimeNotByName) {
    // A clock set back names a newer save with an earlier time.
    for (int i = 0; i < 40; ++i) {
        // Ages run from 100 seconds for 110010 down to 61 for 110049, so the first name is also
        // the oldest file.
        put("20240430-1100" + std::to_string(10 + i) + "-chunk.html", 100 - i);
    }
    // The forty-first file has the earliest name but the newest time. Sorting by name would delete
    // it; sorting by time deletes 110010 instead.
    put("20240430-090000-menu.html", 0);
    portal::keep_newest_diagnosis_files(folder_);
    const std::set<std::string> left = names();
    EXPECT_EQ(left.size(), 40u);
    EXPECT_TRUE(left.contains("20240430-090000-menu.html"));
    EXPECT_FALSE(left.contains("20240430-110010-chunk.html"));
}

TEST_F(DiagnosisFolder, FortyOrFewerAreAllKept) {
    // Twenty pairs make exactly forty files, the most that may stay, so an off-by-one in the limit
    // would show here.
    for (int i = 0; i < 20; ++i) {
        put("20240430-1100" + std::to_string(10 + i) + "-chunk.html");
        put("20240430-1100" + std::to_string(10 + i) + "-chunk.png");
    }
    portal::keep_newest_diagnosis_files(folder_);
    EXPECT_EQ(names().size(), 40u);
}

}  // namespace
