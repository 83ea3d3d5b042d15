/*
 * Checks the steps that turn a file on disk into the five fields of a run line. The first tests
 * give text straight to parse_run_line, the next gives bytes to is_valid_utf8, and the last write
 * real files into a folder of their own for read_text_file. Failures are compared by their
 * message, so a change of wording breaks these tests.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "settings/run_line.h"

namespace {

struct RecordCase {
    const char* name;
    std::string content;
    std::array<std::string, 5> fields;
};

void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.name;
}

class RunLineTest : public testing::TestWithParam<RecordCase> {};

TEST_P(RunLineTest, SplitsAndTrimsTheFields) {
    const RecordCase& c = GetParam();
    EXPECT_EQ(settings::parse_run_line(c.content).fields, c.fields);
}

// Commas alone separate fields and there is no quoting: a password written as pa,ss takes two
// fields, pushes the first date into the fifth and drops the last date. White space is trimmed at
// both ends of a field, line breaks included, but a line break between other characters stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunLineTest,
    testing::Values(RecordCase{"only_the_module", "outward", {"outward", "", "", "", ""}},
                    RecordCase{"blanks_around_fields_and_final_line_break",
                               "  outward ,\tuser1 , secret  , 01/03/2024 ,05/03/2024 \r\n",
                               {"outward", "user1", "secret", "01/03/2024", "05/03/2024"}},
                    RecordCase{"seven_fields_use_the_first_five",
                               "inward,u,p,01/01/2024,02/01/2024,extra,more",
                               {"inward", "u", "p", "01/01/2024", "02/01/2024"}},
                    RecordCase{"comma_in_password_shifts_the_dates",
                               "others,u,pa,ss,01/01/2024,02/01/2024",
                               {"others", "u", "pa", "ss", "01/01/2024"}},
                    RecordCase{"empty_fields_keep_their_defaults",
                               "outward,, ,1/3/2024",
                               {"outward", "", "", "1/3/2024", ""}},
                    RecordCase{"line_breaks_stay_inside_a_field",
                               "\n\noutward\nuser,pw\n",
                               {"outward\nuser", "pw", "", "", ""}},
                    RecordCase{
                        "leading_comma_leaves_the_module_empty", ",user", {"", "user", "", "", ""}},
                    RecordCase{"non_ascii_text_kept",
                               "outward,\xC3\xA9l\xC3\xA8ve,p\xE2\x82\xAC",
                               {"outward", "\xC3\xA9l\xC3\xA8ve", "p\xE2\x82\xAC", "", ""}}),
    [](const testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

TEST(RunLineEmpty, NothingButWhiteSpaceIsAnEmptyFile) {
    // The failure line is reached only when the call returns without throwing; otherwise a missing
    // exception would go unnoticed.
    for (const std::string content : {"", " ", "  \n\t\r\n  \n"}) {
        try {
            settings::parse_run_line(content);
            ADD_FAILURE() << "no error for \"" << content << "\"";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "File is empty");
        }
    }
    // Commas alone are a record of empty fields, not an empty file.
    EXPECT_EQ(settings::parse_run_line(" , ,").fields, (std::array<std::string, 5>{}));
}

TEST(Utf8Check, AcceptsWellFormedAndRejectsBrokenSequences) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    // The refused sequences include some that a simple check of lead and continuation bytes would
    // let through. For example, C0 AF would decode to 2F, the slash, and ED A0 80 to D800, the
    // first surrogate.
    const Case cases[] = {
        {"plain ascii, 01/03/2024", true},
        {"\xC3\xA9", true},           // two bytes
        {"\xE2\x82\xAC", true},       // three bytes
        {"\xF0\x9F\x98\x80", true},   // four bytes
        {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
        {"\x80", false},              // continuation without lead
        {"\xC0\xAF", false},          // overlong '/'
        {"\xE0\x80\xAF", false},      // overlong, three bytes
        {"\xC3", false},              // cut short
        {"ab\xE2\x82", false},        // cut short at the end
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\xFF", false},              // never a lead byte
        {"caf\xE9", false},           // Latin-1, as written by an ANSI editor
    };
    for (const Case& c : cases) {
        EXPECT_EQ(settings::is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
    }
}

class ReadTextFileTest : public testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep test programs that run at the same time out of
        // each other's folders.
        folder_ = std::filesystem::temp_directory_path() /
                  ("app_read_" + std::to_string(getpid()) + "_" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        const auto path = folder_ / name;
        // Binary mode writes the bytes as given. The stream is a temporary, closed at the end of
        // this statement, so the file is complete before the caller reads it.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // System errors are caught here too when they derive from std::runtime_error, as
    // std::system_error does.
    static std::string error_of(const std::filesystem::path& path) {
        try {
            settings::read_text_file(path);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "no error";
    }
    std::filesystem::path folder_;
};

TEST_F(ReadTextFileTest, ReadsTheWholeFileAndDropsAByteOrderMark) {
    // The CR LF must come back unchanged; reading does not normalize line breaks.
    EXPECT_EQ(settings::read_text_file(write("plain", "outward,u\r\nnext")), "outward,u\r\nnext");
    // The hex escape ends here because "o" is not a hex digit. A text starting with a letter from
    // a to f would be taken into the escape and need a split literal.
    EXPECT_EQ(settings::read_text_file(write("bom", "\xEF\xBB\xBFoutward")), "outward");
}

TEST_F(ReadTextFileTest, FailuresCarryTheReason) {
    EXPECT_EQ(error_of(write("latin1", "caf\xE9,user")), "File is not valid UTF-8 text");
    // This text and the next are the system's own error messages, so they hold for Linux with
    // untranslated messages.
    EXPECT_EQ(error_of(folder_), "Is a directory");
    EXPECT_EQ(error_of(folder_ / "absent"), "No such file or directory");
}

}  // namespace
