/*
 * Tests the reader that turns an HTML export into a header and data rows, from the bytes up to the
 * finished table. Fixture files are read whole, streamed row by row and fed in small pieces, and
 * each way must give the same cells. Short HTML strings then pin down how cells are cleaned and
 * how stray or missing tags are handled. The last tests take the two lower layers alone: the
 * decoder, which drops bad bytes and unifies line ends, and the tokenizer, which reports tags,
 * text and comments to a sink.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "harvest/reader/export_reader.h"
#include "harvest/reader/html_tokenizer.h"
#include "harvest/reader/utf8_text.h"
#include "harvest_table_text.h"

namespace harvest {
namespace {

const std::filesystem::path kExports = std::filesystem::path(HARVEST_TEST_DATA) / "exports";

std::string read_bytes(const std::filesystem::path& path) {
    // Binary mode keeps CR LF pairs as they are on every platform, so the pieces fed later hold
    // the file's real bytes.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One fixture file and the table it must give; for the kind empty, both header and rows stay
// empty.
struct ReaderCase {
    const char* file;
    TableResult::Kind kind;
    Cells header;
    Table rows;
};

// gtest finds this function by the argument's type and prints the file name for a failing case.
void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.file;
}

class ReadExport : public testing::TestWithParam<ReaderCase> {};

TEST_P(ReadExport, GivesTheHeaderAndDataRows) {
    const auto& c = GetParam();
    auto result = read_export_file(kExports / c.file);
    EXPECT_EQ(result.kind, c.kind);
    EXPECT_EQ(cells_of(result.header_row()), c.header);
    EXPECT_EQ(cells_of(result.rows), c.rows);
}

// Streaming hands over the same rows, the header row first.
TEST_P(ReadExport, StreamsTheSameRows) {
    struct Collect : RowSink {
        // The row arrives as a view, so its cells are copied out before the call returns.
        void row(RowView row) override { rows.push_back(cells_of(row)); }
        Table rows;
    } collect;
    read_export_file(kExports / GetParam().file, collect);
    const auto& c = GetParam();
    Table expected;
    // An empty export must stream no rows. Adding c.header regardless would expect one row without
    // cells.
    if (c.kind == TableResult::Kind::table) {
        expected.push_back(c.header);
        expected.insert(expected.end(), c.rows.begin(), c.rows.end());
    }
    EXPECT_EQ(collect.rows, expected);
}

// The file fed in pieces of every size from one byte up gives the same table as in one go.
TEST_P(ReadExport, GivesTheSameTableWhateverThePieces) {
    const auto bytes = read_bytes(kExports / GetParam().file);
    const auto whole = read_export_bytes(bytes);
    // Sizes from one to eight bytes split tags, character references, CR LF pairs and multi-byte
    // characters at many different places.
    for (std::size_t piece = 1; piece <= 8 && piece <= bytes.size(); ++piece) {
        SCOPED_TRACE(piece);
        // A reader carries unfinished input from one feed to the next, so each piece size needs a
        // new one, and finish() is called once after the last piece.
        ExportReader reader;
        for (std::size_t i = 0; i < bytes.size(); i += piece) {
            // substr cuts the last piece short where fewer bytes are left.
            reader.feed(std::string_view(bytes).substr(i, piece));
        }
        auto result = reader.finish();
        EXPECT_EQ(result.kind, whole.kind);
        EXPECT_EQ(cells_of(result.header), cells_of(whole.header));
        EXPECT_EQ(cells_of(result.rows), cells_of(whole.rows));
    }
}

constexpr auto kTable = TableResult::Kind::table;
constexpr auto kEmpty = TableResult::Kind::empty;

// The first row with text is the header, whatever it holds: in title_row.xls the title takes that
// place and the column names become data. Rows may be wider or narrower than the header. In
// markup.xls the "</td>" inside the script text stays text and does not close the cell. The string
// for "a\xEF\xBF\xBD" is split before "b" because b would otherwise be read as another hex digit
// of the escape.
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
        // Test names may not contain a dot, so the extension is cut off.
        std::string name = info.param.file;
        return name.substr(0, name.find('.'));
    });

TEST(ReadExportFile, FailsForAFileThatCannotBeRead) {
    EXPECT_THROW(read_export_file(kExports / "absent.xls"), std::runtime_error);
    EXPECT_THROW(read_export_file(kExports), std::runtime_error);  // a folder
}

struct BytesCase {
    const char* name;
    std::string html;
    Table kept;  // the header row first
};

// Cells are trimmed of Unicode white space, and line ends and tabs inside them become blanks one
// for one. A CR LF in the bytes is first made one line end and gives one blank, while the same
// pair written as character references gives two. A row is kept if one of its cells has text, and
// a row still open at the end is dropped. In stray_cell_end_tag_between_rows the stray tag repeats
// "b" in a row of its own, which the next row's start tag closes.
TEST(ReadExportBytes, CleansCellsAndKeepsRowsWithText) {
    const BytesCase cases[] = {
        {"white_space_only_rows_dropped",
         "<tr><td>\t&#x200A;</td><td> </td></tr><tr><td>&#x3000;\xC2\x85</td></tr>"
         "<tr><td>h</td></tr>",
         {{"h"}}},
        {"line_ends_and_tabs_become_blanks",
         "<tr><td> Title\n</td><td>a&#13;&#10;b</td><td>c\r\nd</td><td>e\t\tf</td></tr>",
         {{"Title", "a  b", "c d", "e  f"}}},
        // Zero-width space and U+FEFF are not white space.
        {"zero_width_kept",
         "<tr><td>x</td></tr><tr><td>\xE2\x80\x8B</td><td>&#xFEFF;</td></tr>",
         {{"x"}, {"\xE2\x80\x8B", "\xEF\xBB\xBF"}}},
        {"unicode_spaces_trimmed",
         "<tr><td>x\xC2\x85</td><td>\xE1\x9A\x80y\xE2\x80\xAF</td><td>\xE2\x81\x9Fz</td></tr>",
         {{"x", "y", "z"}}},
        {"empty_cells_kept_in_a_row_with_text",
         "<tr><td></td><td>1</td><td>&nbsp;</td></tr>",
         {{"", "1", ""}}},
        // An end tag with no cell open repeats the last cell closed, even from an earlier row.
        {"stray_cell_end_tag",
         "<tr><td>a</td></td></tr><tr></th><td>b</td></tr>",
         {{"a", "a"}, {"a", "b"}}},
        {"stray_cell_end_tag_first", "<tr></td><td>b</td></tr>", {{"", "b"}}},
        {"stray_cell_end_tag_between_rows",
         "<tr><td>a</td><td>b</td></tr></td>x<tr><td>c</td></td>",
         {{"a", "b"}, {"b"}}},
        {"row_left_open_at_the_end", "<tr><td>a</td></tr><tr><td>b</td>", {{"a"}}},
        {"cell_left_open_at_the_end", "<tr><td>a</td></tr><tr><td>b", {{"a"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = read_export_bytes(c.html);
        Table kept;
        // The header exists only in a table; for an empty result nothing is added, so it compares
        // equal to an empty list.
        if (result.kind == TableResult::Kind::table) {
            kept.push_back(cells_of(result.header_row()));
        }
        for (const auto& row : cells_of(result.rows)) {
            kept.push_back(row);
        }
        EXPECT_EQ(kept, c.kept);
    }
}

// A table larger than the reader's storage blocks, with cells larger than a block, reads
// whole: each row stays in one piece where the storage grows.
TEST(ReadExportBytes, ReadsTablesLargerThanItsBlocks) {
    std::string html = "<table>";
    Table expected;
    for (int i = 0; i < 20000; ++i) {
        // Every 997th row gets a cell of 70000 letters or more, the others 0 to 49. Row 997 holds
        // 70997 times 'j', and row 50 has an empty second cell but is kept for its number.
        const std::string long_cell(i % 997 == 0 ? 70000 + i : i % 50, 'a' + i % 26);
        // The blanks around the number must be trimmed, since the expected cell has none.
        html += "<tr><td> " + std::to_string(i) + " </td><td>" + long_cell + "</td></tr>\n";
        expected.push_back({std::to_string(i), long_cell});
    }
    const auto result = read_export_bytes(html);
    // The braces make a table with one row, the header, and the data rows follow it.
    Table kept{cells_of(result.header_row())};
    for (const auto& row : cells_of(result.rows)) {
        kept.push_back(row);
    }
    EXPECT_EQ(kept, expected);
}

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::string text;
};

// Bad bytes vanish without a replacement character: overlong forms, surrogates, values above
// U+10FFFF and cut-off sequences. In truncated_then_valid the cut-off E2 82 goes, but the C3 A9
// after it is kept. A dropped byte does not part a CR from its LF, so "a\r\xFF\nb" still gives one
// line end. A byte order mark is kept.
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
        // The sizes run up to the whole input, so each sequence is tried both split between calls
        // and in one piece.
        for (std::size_t piece = 1; piece <= c.bytes.size(); ++piece) {
            Utf8TextDecoder decoder;
            std::string text;
            for (std::size_t i = 0; i < c.bytes.size(); i += piece) {
                decoder.append(std::string_view(c.bytes).substr(i, piece), text);
            }
            // This marks the end of the input, where a sequence still waiting for its last bytes,
            // such as E2 82, is given up.
            decoder.finish(text);
            EXPECT_EQ(text, c.text) << "pieces of " << piece;
        }
    }
}

// Writes the tokens as one string: tags in angle brackets, text in square ones, comments in
// braces. Each text call gets its own brackets, so the expected strings also fix where the
// tokenizer splits text.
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

// A ">" inside a quoted attribute value does not end the tag, and names come out in lower case.
// Within script and style, references are not decoded and nothing but the element's own end tag is
// a tag, so "</scripty>" stays text. A "<" that starts no tag is a piece of its own. A doctype is
// passed over, while "<?" and "</ " give comments.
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
    // feed() returns how many bytes it has used. The two letters are reported, but the open tag
    // "<td cl" is not, and the caller has to pass it again with what follows.
    EXPECT_EQ(tokenizer.feed(input, false), 2u);
    EXPECT_EQ(recorder.out, "[ab]");
    // The input starts again at the unused "<". The finished tag takes 12 bytes, and "&am" is left
    // over because more letters could still complete a reference.
    EXPECT_EQ(tokenizer.feed("<td class=x>&am", false), 12u);
    EXPECT_EQ(recorder.out, "[ab]<td>");
    // At the end of the input nothing more can come, so "&amp" is decoded without its semicolon
    // and all four bytes are used.
    EXPECT_EQ(tokenizer.feed("&amp", true), 4u);
    EXPECT_EQ(recorder.out, "[ab]<td>[&]");
}

}  // namespace
}  // namespace harvest
