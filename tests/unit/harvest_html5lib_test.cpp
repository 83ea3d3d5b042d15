// The html5lib tokenizer suite, run on the cases that start in the data state and give only
// start tags, end tags, characters and comments.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "harvest/reader/html_tokenizer.h"

namespace harvest {
namespace {

// HARVEST_TEST_DATA comes from the build as a string literal; the suite's files are looked up by
// name in this folder.
const std::filesystem::path kSuite = std::filesystem::path(HARVEST_TEST_DATA) / "html5lib";

// Appends one code point as one to four bytes: the lead byte carries the length mark and the top
// bits, and each byte after it carries six more bits. U+00E9 takes the second branch and gives C3
// A9.
void append_utf8(std::string& out, std::uint32_t cp) {
    // Lone surrogates are written like any other code point, as the suite's inputs hold them.
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // U+20AC comes out as E2 82 AC: 0x20AC >> 12 is 2, the middle six bits are 0x02 and the
        // last six are 0x2C.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The second round of unescaping of "doubleEscaped" cases: \uHHHH to the code point.
std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 5 < text.size() && text[i + 1] == 'u') {
            auto cp = static_cast<std::uint32_t>(std::stoul(text.substr(i + 2, 4), nullptr, 16));
            // A surrogate pair written as two escapes is one code point.
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 11 < text.size() && text[i + 6] == '\\' &&
                text[i + 7] == 'u') {
                auto low =
                    static_cast<std::uint32_t>(std::stoul(text.substr(i + 8, 4), nullptr, 16));
                // If the second escape is not a low surrogate, the first is written alone below
                // and the second is read afresh in the next round.
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The two escapes
                    // take twelve characters: eleven are skipped here and the loop's ++i takes the
                    // last.
                    append_utf8(out, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
                    i += 11;
                    continue;
                }
            }
            append_utf8(out, cp);
            i += 5;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The input stream's preprocessing: CR LF and lone CR become LF.
std::string preprocess(const std::string& input) {
    std::string out;
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (input[i] == '\r') {
            out.push_back('\n');
            // The LF of a pair is skipped because its CR has already written one; "a\r\r\nb"
            // therefore gives "a\n\nb", one LF for the lone CR and one for the pair.
            if (i + 1 < input.size() && input[i + 1] == '\n') {
                ++i;
            }
        } else {
            out.push_back(input[i]);
        }
    }
    return out;
}

// Records what the tokenizer reports as JSON arrays whose first item is the kind and whose second
// is the name or text. flat() turns them into the same shape that expected_tokens builds, so the
// two can be compared directly.
class TokenList : public TokenSink {
  public:
    void start_tag(std::string_view name, bool self_closing) override {
        nlohmann::json token = {"StartTag", std::string(name)};
        // The flag is added only when set, so a plain start tag has two fields and a self-closing
        // one three, as in expected_tokens.
        if (self_closing) {
            token.push_back(true);
        }
        tokens.push_back(token);
    }
    void end_tag(std::string_view name) override {
        tokens.push_back({"EndTag", std::string(name)});
    }
    void text(std::string_view piece) override {
        // The tokenizer may hand over one run of text in several pieces. Joining neighbours makes
        // the comparison independent of where it splits them.
        if (!tokens.empty() && tokens.back()[0] == "Character") {
            tokens.back()[1] = tokens.back()[1].get<std::string>() + std::string(piece);
        } else {
            tokens.push_back({"Character", std::string(piece)});
        }
    }
    void comment(std::string_view data) override {
        tokens.push_back({"Comment", std::string(data)});
    }
    // Written as strings of bytes, since lone surrogates are not valid UTF-8 for the printer.
    std::vector<std::vector<std::string>> flat() const {
        std::vector<std::vector<std::string>> out;
        for (const auto& token : tokens) {
            std::vector<std::string> fields;
            for (const auto& field : token) {
                // Strings are taken out directly, since dump() would add quotes and throw on
                // invalid UTF-8. The field that is not a string is the self-closing flag, which
                // becomes "true".
                fields.push_back(field.is_string() ? field.get<std::string>() : field.dump());
            }
            out.push_back(fields);
        }
        return out;
    }
    nlohmann::json tokens = nlohmann::json::array();
};

// Decides whether a case can be run: it must be allowed to start in the data state, and each token
// it expects must be of a kind that TokenList records. One token of another kind rules out the
// whole case.
bool runs_here(const nlohmann::json& test) {
    // A case that names no initial states counts as a data state case; one that names several is
    // run if the data state is among them.
    if (test.contains("initialStates")) {
        bool data_state = false;
        for (const auto& state : test["initialStates"]) {
            data_state = data_state || state == "Data state";
        }
        if (!data_state) {
            return false;
        }
    }
    for (const auto& token : test["output"]) {
        const auto kind = token[0].get<std::string>();
        if (kind != "StartTag" && kind != "EndTag" && kind != "Character" && kind != "Comment") {
            return false;
        }
    }
    return true;
}

// Expected tokens, reduced to what is compared: names, self-closing flags, texts.
std::vector<std::vector<std::string>> expected_tokens(const nlohmann::json& test,
                                                      bool double_escaped) {
    std::vector<std::vector<std::string>> out;
    // In a doubleEscaped case the expected names and texts are escaped just as the input is, so
    // both sides must be unescaped.
    auto text = [&](const nlohmann::json& field) {
        auto s = field.get<std::string>();
        return double_escaped ? unescape(s) : s;
    };
    for (const auto& token : test["output"]) {
        const auto kind = token[0].get<std::string>();
        std::vector<std::string> fields{kind, text(token[1])};
        // The flag stands fourth in the suite's start tags, after the attributes, which are passed
        // over here and not compared.
        if (kind == "StartTag" && token.size() > 3 && token[3] == true) {
            fields.push_back("true");
        }
        // Neighbouring texts are joined as TokenList::text joins them; otherwise a split in the
        // expected output would look like a difference.
        if (kind == "Character" && !out.empty() && out.back()[0] == "Character") {
            out.back()[1] += fields[1];
            continue;
        }
        out.push_back(fields);
    }
    return out;
}

class Html5libSuite : public testing::TestWithParam<const char*> {};

TEST_P(Html5libSuite, PassesEveryDataStateCase) {
    std::ifstream in(kSuite / GetParam());
    // A file that cannot be opened ends the test here, before the parser is given an unusable
    // stream.
    ASSERT_TRUE(in) << GetParam();
    const auto suite = nlohmann::json::parse(in);
    int ran = 0;
    for (const auto& test : suite["tests"]) {
        if (!runs_here(test)) {
            continue;
        }
        ++ran;
        const bool double_escaped = test.value("doubleEscaped", false);
        auto input = test["input"].get<std::string>();
        // Unescaping comes before preprocess, so a CR written as an escape is turned into LF as
        // well.
        if (double_escaped) {
            input = unescape(input);
        }
        // The list and the tokenizer are new for each case, so no text or unfinished state carries
        // over into the next.
        TokenList tokens;
        HtmlTokenizer tokenizer(tokens, false);
        // The whole input goes in at once, and true marks it as the end, so nothing is held back
        // for more input.
        tokenizer.feed(preprocess(input), true);
        EXPECT_EQ(tokens.flat(), expected_tokens(test, double_escaped))
            << test["description"].get<std::string>();
    }
    // Without this check a file whose cases were all skipped by runs_here would pass without
    // testing anything.
    EXPECT_GT(ran, 0);
    RecordProperty("cases", ran);
    std::cout << "[ html5lib ] " << GetParam() << ": " << ran << " cases\n";
}

INSTANTIATE_TEST_SUITE_P(Files, Html5libSuite,
                         testing::Values("test1.test", "test2.test", "test3.test", "test4.test",
                                         "entities.test", "namedEntities.test",
                                         "numericEntities.test", "unicodeChars.test",
                                         "unicodeCharsProblematic.test", "domjs.test",
                                         "pendingSpecChanges.test"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // gtest allows no dots in test names, so "test1.test" is cut to
                             // "test1".
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace harvest
