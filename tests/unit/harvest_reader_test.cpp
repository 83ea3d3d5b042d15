#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "harvest/export_reader.h"
#include "harvest/html_tokenizer.h"
#include "harvest/utf8_text.h"

namespace harvest {
namespace {

const std::filesystem::path kExports = std::filesystem::path(HARVEST_TEST_DATA) / "exports";

std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ReaderCase {
    const char* file;
    TableResult::Kind kind;
    Row header;
    std::vector<Row> rows;
};

void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.file;
}

class ReadExport : public testing::TestWithParam<ReaderCase> {};

TEST_P(ReadExport, GivesTheHeaderAndDataRows) {
    const auto& c = GetParam();
    auto result = read_export_file(kExports / c.file);
    EXPECT_EQ(result.kind, c.kind);
    EXPECT_EQ(result.header, c.header);
    EXPECT_EQ(result.rows, c.rows);
}

// The file fed in pieces of every size from one byte up gives the same table as in one go.
TEST_P(ReadExport, GivesTheSameTableWhateverThePieces) {
    const auto bytes = read_bytes(kExports / GetParam().file);
    const auto whole = read_export_bytes(bytes);
    for (std::size_t piece = 1; piece <= 8 && piece <= bytes.size(); ++piece) {
        SCOPED_TRACE(piece);
        ExportReader reader;
        for (std::size_t i = 0; i < bytes.size(); i += piece) {
            reader.feed(std::string_view(bytes).substr(i, piece));
        }
        auto result = reader.finish();
        EXPECT_EQ(result.kind, whole.kind);
        EXPECT_EQ(result.header, whole.header);
        EXPECT_EQ(result.rows, whole.rows);
    }
}

constexpr auto kTable = TableResult::Kind::table;
constexpr auto kEmpty = TableResult::Kind::empty;

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ReadExport,
    testing::Values(
        ReaderCase{"nbsp_cell.xls", kTable, {"EWB No", "Note"}, {{"101", ""}}},
        ReaderCase{"nested_tags.xls", kTable, {"A", "B"}, {{"Bold plain", "leftright"}}},
        ReaderCase{"line_ends.xls", kTable, {"A", "B"}, {{"first line second line", "one two"}}},
        ReaderCase{"tabs_blanks.xls", kTable, {"A"}, {{"x y  z"}}},
        ReaderCase{"mixed_case.xls", kTable, {"A", "B"}, {{"1", "2"}}},
        ReaderCase{"colspan.xls", kTable, {"Wide"}, {{"1", "2", "3"}}},
        ReaderCase{"spacer_rows.xls", kTable, {"A", "B"}, {{"1", "2"}}},
        ReaderCase{"title_row.xls",
                   kTable,
                   {"Outward Supplies Report"},
                   {{"EWB No", "Date"}, {"3310", "01/04/2024"}}},
        ReaderCase{"empty.xls", kEmpty, {}, {}}, ReaderCase{"no_closed_rows.xls", kEmpty, {}, {}},
        ReaderCase{"omitted_end_tags.xls", kTable, {"A", "B"}, {{"1", "2"}, {"3", "4"}, {"5"}}},
        ReaderCase{"invalid_utf8.xls", kTable, {"Name"}, {{"Cafs"}, {"d\xC3\xA9j\xC3\xA0"}}},
        ReaderCase{"char_refs.xls",
                   kTable,
                   {"Ref"},
                   {{"\xE2\x82\xAC\xE2\x82\xAC"},
                    {"a\xEF\xBF\xBD"
                     "b"},
                    {"&& <x>"},
                    {"\xC2\xACit; \xE2\x88\x89"},
                    {"\xEF\xBF\xBD\xEF\xBF\xBD\xE2\x82\xAC"},
                    {"AT&T &unknown;"}}},
        ReaderCase{"markup.xls", kTable, {"A"}, {{"1var t = '</td>';2"}}}),
    [](const testing::TestParamInfo<ReaderCase>& info) {
        std::string name = info.param.file;
        return name.substr(0, name.find('.'));
    });

TEST(ReadExportFile, FailsForAFileThatCannotBeRead) {
    EXPECT_THROW(read_export_file(kExports / "absent.xls"), std::runtime_error);
    EXPECT_THROW(read_export_file(kExports), std::runtime_error);  // a folder
}

TEST(CleanAndSplit, CleansCellsAndDropsBlankRows) {
    auto result = clean_and_split({{"\t\xE2\x80\x8A", " "},
                                   {" Title\n", "a\r\nb"},
                                   {"\xE2\x80\x8B", "\xEF\xBB\xBF"},
                                   {"x\xC2\x85", "\xE1\x9A\x80y\xE2\x80\xAF"}});
    EXPECT_EQ(result.kind, TableResult::Kind::table);
    EXPECT_EQ(result.header, (Row{"Title", "a  b"}));
    // Zero-width space and U+FEFF are not white space.
    EXPECT_EQ(result.rows, (std::vector<Row>{{"\xE2\x80\x8B", "\xEF\xBB\xBF"}, {"x", "y"}}));
}

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::string text;
};

TEST(Utf8TextDecoder, KeepsValidTextDropsBadBytesAndUnifiesLineEnds) {
    const DecodeCase cases[] = {
        {"ascii", "plain text", "plain text"},
        {"crlf", "a\r\nb", "a\nb"},
        {"lone_cr", "a\rb\r", "a\nb\n"},
        {"cr_cr_lf", "a\r\r\nb", "a\n\nb"},
        {"lf_cr", "a\n\rb", "a\n\nb"},
        {"dropped_byte_between_cr_and_lf", "a\r\xFF\nb", "a\nb"},
        {"lone_e9", "Caf\xE9s", "Cafs"},
        {"e9_before_ascii",
         "\xE9"
         "A",
         "A"},
        {"overlong",
         "\xC0\xAF"
         "x",
         "x"},
        {"surrogate",
         "\xED\xA0\x80"
         "x",
         "x"},
        {"too_large",
         "\xF4\x90\x80\x80"
         "x",
         "x"},
        {"truncated_at_end", "x\xE2\x82", "x"},
        {"truncated_then_valid", "\xE2\x82\xC3\xA9", "\xC3\xA9"},
        {"four_bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"bom", "\xEF\xBB\xBF<", "\xEF\xBB\xBF<"},
        {"continuation_alone",
         "\x80\xBF"
         "a",
         "a"},
        {"long_ascii_then_cr", "0123456789abcdef\r\n0123456789", "0123456789abcdef\n0123456789"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t piece = 1; piece <= c.bytes.size(); ++piece) {
            Utf8TextDecoder decoder;
            std::string text;
            for (std::size_t i = 0; i < c.bytes.size(); i += piece) {
                decoder.append(std::string_view(c.bytes).substr(i, piece), text);
            }
            decoder.finish(text);
            EXPECT_EQ(text, c.text) << "pieces of " << piece;
        }
    }
}

class Recorder : public TokenSink {
  public:
    void start_tag(std::string_view name, bool self_closing) override {
        out += "<" + std::string(name) + (self_closing ? "/>" : ">");
    }
    void end_tag(std::string_view name) override { out += "</" + std::string(name) + ">"; }
    void text(std::string_view piece) override { out += "[" + std::string(piece) + "]"; }
    void comment(std::string_view data) override { out += "{" + std::string(data) + "}"; }
    std::string out;
};

TEST(HtmlTokenizer, SkipsAttributesAndReadsRawTextElements) {
    struct Case {
        const char* input;
        const char* tokens;
    };
    const Case cases[] = {
        {"<td title=\"a>b\" x='<c>' y=z>t</td>", "<td>[t]</td>"},
        {"<TD ALIGN=right>t</Td >", "<td>[t]</td>"},
        {"<br/>x", "<br/>[x]"},
        {"<script>a</b>&amp;</script>c", "<script>[a][<][/b>&amp;]</script>[c]"},
        {"<style>x</STYLE >y", "<style>[x]</style>[y]"},
        {"<script>x</scripty></script>", "<script>[x][<][/scripty>]</script>"},
        {"<!DOCTYPE html>a", "[a]"},
        {"<!-- c -->a", "{ c }[a]"},
        {"<?xml x?>a", "{?xml x?}[a]"},
        {"</ x>a", "{ x}[a]"},
        {"a < b", "[a ][<][ b]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        Recorder recorder;
        HtmlTokenizer tokenizer(recorder);
        tokenizer.feed(c.input, true);
        EXPECT_EQ(recorder.out, c.tokens);
    }
}

TEST(HtmlTokenizer, HoldsAnUnfinishedConstructForMoreInput) {
    Recorder recorder;
    HtmlTokenizer tokenizer(recorder);
    const std::string input = "ab<td cl";
    EXPECT_EQ(tokenizer.feed(input, false), 2u);
    EXPECT_EQ(recorder.out, "[ab]");
    EXPECT_EQ(tokenizer.feed("<td class=x>&am", false), 12u);
    EXPECT_EQ(recorder.out, "[ab]<td>");
    EXPECT_EQ(tokenizer.feed("&amp", true), 4u);
    EXPECT_EQ(recorder.out, "[ab]<td>[&]");
}

}  // namespace
}  // namespace harvest
