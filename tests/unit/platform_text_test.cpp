// The shared text helpers: trimming each kind of white space, and quoted lists of names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/character_codes.h"
#include "platform/quoted_list.h"
#include "platform/text_trim.h"

namespace {

using platform::Spaces;

TEST(TextTrim, EachKindTrimsItsOwnWhiteSpace) {
    struct Case {
        const char* name;
        std::string text;
        Spaces spaces;
        std::string trimmed;
    };
    // The sets differ on purpose: ascii leaves a no-break space alone, and blanks takes it but
    // leaves a form feed. In the case "a character that ends like a space", the letter is stored
    // in UTF-8 as C3 A0, and A0 is also the code of the no-break space, so a trim working byte by
    // byte would cut the letter in half.
    const Case cases[] = {
        {"ascii: blanks, tabs and line breaks", " \t\r\n\v\fa b\f\v\n\r\t ", Spaces::ascii, "a b"},
        {"ascii: a no-break space stays", "\u00A0a\u00A0", Spaces::ascii, "\u00A0a\u00A0"},
        {"ascii: only white space", " \t\n", Spaces::ascii, ""},
        {"blanks: the no-break space too", "\u00A0 1,120.50\t\u00A0", Spaces::blanks, "1,120.50"},
        {"blanks: a form feed stays", "\fa", Spaces::blanks, "\fa"},
        {"unicode: separators and wide spaces", "\x1C\u3000\u2003a\u205F\u0085", Spaces::unicode,
         "a"},
        {"unicode: a zero-width space stays", "\u200Ba\uFEFF", Spaces::unicode, "\u200Ba\uFEFF"},
        {"unicode: a character that ends like a space", "a\u00E0", Spaces::unicode, "a\u00E0"},
        {"empty", "", Spaces::unicode, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::trim(c.text, c.spaces), c.trimmed) << c.name;
    }
}

TEST(QuotedList, NamesInQuotesAndCellsThatHoldText) {
    platform::QuotedList list;
    EXPECT_TRUE(list.empty());
    for (const char* name : {"Value", "EWB No", ""}) {
        list.add(name);
    }
    // An empty name that was added still shows, as a bare pair of quotes.
    EXPECT_EQ(list.text(), "\"Value\", \"EWB No\", \"\"");
    // Cells are trimmed first and those left empty are dropped, the no-break space included. With
    // no cell left the text is "none".
    EXPECT_EQ(platform::quoted_cells(std::vector<std::string>{" Voucher ", "", "\u00A0", "Date"}),
              "\"Voucher\", \"Date\"");
    EXPECT_EQ(platform::quoted_cells(std::vector<std::string>{" ", ""}), "none");
}

TEST(CharacterCodes, DigitsAreTheTenAsciiOnes) {
    std::string digits;
    // Covers all 256 byte values, the negative ones included. The counter is an int because a
    // signed char could not reach 128 to end the loop.
    for (int c = -128; c < 128; ++c) {
        if (platform::is_ascii_digit(static_cast<char>(c))) {
            digits += static_cast<char>(c);
        }
    }
    EXPECT_EQ(digits, "0123456789");
}

}  // namespace
