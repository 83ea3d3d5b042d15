/*
 * Checks which user names may serve as folder names, with one table of names and the reason
 * expected for each. A name that can be used gives no problem; any other gives a text that must
 * contain the listed words.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "settings/account_folder.h"

namespace {

struct FolderCase {
    std::string username;
    // A word of the reason, or empty when the name can be a folder name.
    std::string reason;
};

TEST(AccountFolder, NamesThatCannotBeFoldersOnLinuxOrWindowsAreRefused) {
    // Device names are compared without regard to case, on the part before the first dot and
    // without blanks at its end: "nul .txt" is NUL, while "con-1.txt" is "con-1" and passes. COM
    // and LPT need exactly one digit, so COM10 and LPT pass. The name with a zero byte is built
    // with its length, since a plain literal would end at "a".
    const FolderCase cases[] = {
        {"GSTUSER01", ""},
        {"user.name", ""},
        {"two words", ""},
        {" leading blank", ""},
        {"\xC3\xA9l\xC3\xA8ve", ""},  // non-ASCII letters
        {"CONSOLE", ""},              // a device name only when whole
        {"COM10", ""},
        {"LPT", ""},
        {"nul_x", ""},
        {"con-1.txt", ""},
        {"COM\xC2\xB4", ""},  // an acute accent, no superscript digit
        {"", "empty"},
        {".", "the current or the parent folder"},
        {"..", "the current or the parent folder"},
        {"a/b", "path separator"},
        {"/", "path separator"},
        {"a\\b", "path separator"},
        {std::string("a\0b", 3), "control character"},
        {"a\tb", "control character"},
        {"line\nbreak", "control character"},
        {"\x1F", "control character"},
        {"del\x7F", "control character"},
        {"a<b", "Windows forbids"},
        {"a>b", "Windows forbids"},
        {"c:", "Windows forbids"},
        {"say\"hi", "Windows forbids"},
        {"a|b", "Windows forbids"},
        {"what?", "Windows forbids"},
        {"star*", "Windows forbids"},
        {"name.", "dot or a blank"},
        {"name ", "dot or a blank"},
        {"CON", "device name"},
        {"con", "device name"},
        {"Prn", "device name"},
        {"AUX.txt", "device name"},
        {"NUL.tar.gz", "device name"},
        {"nul .txt", "device name"},
        {"COM1", "device name"},
        {"com9", "device name"},
        {"LPT1", "device name"},
        {"lpt9.log", "device name"},
        {"COM\xC2\xB9", "device name"},  // COM and a superscript one
    };
    for (const FolderCase& c : cases) {
        // PrintToString escapes control characters, so a failing name with a tab or a zero byte
        // can still be read.
        SCOPED_TRACE(testing::PrintToString(c.username));
        const std::optional<std::string> problem = settings::account_folder_problem(c.username);
        // The two kinds need separate checks: find("") succeeds in any text, so an empty reason
        // would let every problem through.
        if (c.reason.empty()) {
            EXPECT_EQ(problem, std::nullopt);
        } else {
            ASSERT_TRUE(problem.has_value());
            EXPECT_NE(problem->find(c.reason), std::string::npos) << *problem;
        }
    }
}

}  // namespace
