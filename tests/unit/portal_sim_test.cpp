// The portal simulator's report data: the rows it serves and the texts a reader must get back.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "pages.h"
#include "report_data.h"
#include "row_changes.h"
#include "scenario.h"
#include "sim_date.h"

namespace portal_sim {
namespace {

using std::chrono::days;
using std::chrono::sys_days;

// Checks the simulator from its scenario JSON through generated rows, row changes and extra
// columns to the export document and the HTML pages. Most tests build a Scenario, ask
// rows_for_date or report_for_range for its rows and compare the cell texts, with generated_rows
// as the state before any row change. The export is read back by decode_export, which has patterns
// of its own but ends each cell in clean_cell_text, so that function is tested separately. Days
// are written as DD/MM/YYYY and pass through date, which records a failure for a bad text and
// carries on with 1 January 1970 instead of throwing.
sys_days date(const std::string& text) {
    auto d = parse_sim_date(text);
    EXPECT_TRUE(d.has_value()) << text;
    return d.value_or(sys_days{});
}

// Decodes an export the way a table reader would, independently of the generator's own texts.
std::string decode_cell(std::string html) {
    // Tags go before the entities are decoded, so a bracket that comes out of an entity stays as
    // text: "&lt;b&gt;" ends as "<b>". In the other order it would be removed as a tag.
    html = std::regex_replace(html, std::regex("<[^>]*>"), "");
    std::string out;
    for (std::size_t i = 0; i < html.size(); ++i) {
        if (html[i] != '&') {
            out += html[i];
            continue;
        }
        const auto semi = html.find(';', i);
        // The name is what stands between the ampersand and the semicolon: for "&amp;" at i = 0,
        // semi is 4 and the length 4 - 0 - 1 = 3 gives "amp".
        const std::string name = html.substr(i + 1, semi - i - 1);
        static const std::map<std::string, std::string> named = {
            {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"nbsp", "\u00A0"}};
        if (name == "#39") {
            out += "'";
        } else if (name == "#8377") {
            out += "\u20B9";
        } else {
            // at throws std::out_of_range for a name that is not in the table, so an entity new to
            // the export fails the test instead of slipping through undecoded. Add it to the
            // table, or to the numeric branches above.
            out += named.at(name);
        }
        // Leaves i on the semicolon, and the loop's own step moves past it. Decoded text is not
        // scanned again, so "&amp;lt;" gives "&lt;" and not "<".
        i = semi;
    }
    // The texts kept in a Row are compared in their cleaned form, so the decoded cell needs the
    // same cleaning: a cell of only "&nbsp;" must come out empty, and a line break inside a cell
    // must become a blank.
    return clean_cell_text(out);
}

// Works in two passes, first cutting the document into rows and then each row into cells. Header
// cells are taken like data cells, so the header is the first row returned and data row i is at i
// + 1.
std::vector<std::vector<std::string>> decode_export(const std::string& document) {
    std::vector<std::vector<std::string>> rows;
    // [\s\S] is used because a dot does not match a line break, and cells may hold one. The lazy
    // *? stops at the first closing tag, where a greedy match would swallow the rows up to the
    // last one. Only a bare <tr> starts a row here, so an attribute on that tag would hide the
    // row.
    const std::regex row_re("<tr>([\\s\\S]*?)</tr>");
    const std::regex cell_re("<t[dh][^>]*>([\\s\\S]*?)</t[dh]>");
    for (std::sregex_iterator r(document.begin(), document.end(), row_re), end; r != end; ++r) {
        // The inner iterator points into the string it searches, so the row is copied into a named
        // string that lives as long as the cell loop.
        const std::string row_html = (*r)[1];
        std::vector<std::string> cells;
        for (std::sregex_iterator c(row_html.begin(), row_html.end(), cell_re); c != end; ++c) {
            cells.push_back(decode_cell((*c)[1]));
        }
        rows.push_back(cells);
    }
    return rows;
}

// With at least two rows on each day that is not emptied, tests may index row 0 without checking
// first, and the gap between two and five leaves room to see the counts vary.
Scenario scenario_with_seed(std::uint64_t seed) {
    Scenario s;
    s.seed = seed;
    s.rows_min = 2;
    s.rows_max = 5;
    return s;
}

// Leaves out each cell's html, so two rows count as equal when a reader would see the same texts.
// Comparing plain strings also lets a failed check print the cells.
std::vector<std::string> texts(const Row& row) {
    std::vector<std::string> out;
    for (const auto& c : row) {
        out.push_back(c.text);
    }
    return out;
}

// Rows must be a pure function of seed, family and day, since the expected data is worked out by
// calling the generator a second time rather than by storing what was served.
TEST(PortalSimRows, SameSeedFamilyAndDayGiveTheSameRowsAndOthersDiffer) {
    const Scenario a = scenario_with_seed(7);
    const sys_days day = date("10/04/2024");
    const auto first = rows_for_date(a, Family::outward, day);
    const auto again = rows_for_date(a, Family::outward, day);
    // The sizes are asserted, not just expected, because the loop indexes both lists and a shorter
    // second one would be read past its end.
    ASSERT_EQ(first.size(), again.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(texts(first[i]), texts(again[i]));
    }
    // Each of these three changes one input and keeps the other two, so a failure shows which
    // input the generator ignores.
    const auto other_seed = rows_for_date(scenario_with_seed(8), Family::outward, day);
    const auto other_family = rows_for_date(a, Family::inward, day);
    const auto other_day = rows_for_date(a, Family::outward, day + days{1});
    EXPECT_NE(texts(first[0]), texts(other_seed[0]));
    EXPECT_NE(texts(first[0]), texts(other_family[0]));
    EXPECT_NE(texts(first[0]), texts(other_day[0]));
}

TEST(PortalSimRows, CountsStayWithinBoundsAndEmptyDatesHaveNone) {
    Scenario s = scenario_with_seed(3);
    // A rule with a family empties the day for that family alone, and one with nullopt empties it
    // for all three. Of the 3 x 30 = 90 family-days in April, 1 + 3 = 4 are therefore empty and 86
    // have rows.
    s.empty_dates = {{Family::inward, date("02/04/2024")}, {std::nullopt, date("05/04/2024")}};
    std::set<std::size_t> counts;
    for (auto day = date("01/04/2024"); day <= date("30/04/2024"); day += days{1}) {
        for (Family f : {Family::outward, Family::inward, Family::others}) {
            const auto rows = rows_for_date(s, f, day);
            const bool empty =
                day == date("05/04/2024") || (f == Family::inward && day == date("02/04/2024"));
            if (empty) {
                EXPECT_TRUE(rows.empty()) << format_sim_date(day) << " " << family_name(f);
                continue;
            }
            EXPECT_GE(rows.size(), 2u);
            EXPECT_LE(rows.size(), 5u);
            // Collects the distinct counts seen over the month. A generator stuck at 2 rows would
            // pass both bounds above, but would leave a single entry here and fail the last check.
            counts.insert(rows.size());
            for (const auto& row : rows) {
                // One cell for each header column is what lets the export be read back by
                // position.
                EXPECT_EQ(row.size(), report_header(f).size());
            }
        }
    }
    EXPECT_GT(counts.size(), 1u) << "row counts never vary";
}

TEST(PortalSimRows, EveryDayWithRowsCarriesTheAwkwardCells) {
    const Scenario s = scenario_with_seed(11);
    // The five days run over 29 February 2024, so the step from month to month is covered for a
    // leap year too.
    for (auto day = date("28/02/2024"); day <= date("03/03/2024"); day += days{1}) {
        const auto table = report_for_range(s, Family::others, day, day);
        std::string html;
        std::string text;
        bool nbsp_only_cell = false;
        for (const auto& row : table.rows) {
            for (const auto& cell : row) {
                // The \x1f after each cell keeps the end of one cell and the start of the next
                // from reading as one text. It is none of the characters searched for below.
                html += cell.html + "\x1f";
                text += cell.text + "\x1f";
                // Both halves are needed: the html must be exactly the entity, and the expected
                // text must already be cleaned down to nothing.
                nbsp_only_cell |= cell.html == "&nbsp;" && cell.text.empty();
            }
        }
        EXPECT_NE(text.find(','), std::string::npos);
        EXPECT_NE(text.find('"'), std::string::npos);
        EXPECT_NE(text.find("\u20B9"), std::string::npos);
        // Read together with the last check in this loop: the html must hold a line break while
        // the text must not, which shows that the break was there and was cleaned away.
        EXPECT_NE(html.find('\n'), std::string::npos) << "no line break inside a cell";
        EXPECT_TRUE(nbsp_only_cell);
        EXPECT_EQ(text.find('\n'), std::string::npos) << "expected texts keep a line break";
    }
    // Devanagari comes from the random picks, so look across a longer range.
    const auto month = report_for_range(s, Family::outward, date("01/04/2024"), date("30/04/2024"));
    bool devanagari = false;
    for (const auto& row : month.rows) {
        for (const auto& cell : row) {
            // The two bytes begin the UTF-8 form of U+0900 to U+093F, the half of the block that
            // holds the consonants, so a word with a consonant is found without decoding the text.
            devanagari |= cell.text.find("\xE0\xA4") != std::string::npos;  // U+0900 block
        }
    }
    EXPECT_TRUE(devanagari);
}

// Ties the three forms of a report together: the table's header, its expected texts, and what an
// outside reader gets from the exported document. The range crosses a year's end, from 30/12/2023
// to 03/01/2024.
TEST(PortalSimRows, ExportDecodesToTheHeaderAndTheExpectedTexts) {
    const Scenario s = scenario_with_seed(5);
    for (Family f : {Family::outward, Family::inward, Family::others}) {
        const auto table = report_for_range(s, f, date("30/12/2023"), date("03/01/2024"));
        // An empty table would make the row loop below pass without comparing anything.
        ASSERT_FALSE(table.rows.empty());
        const auto decoded = decode_export(export_document(table));
        // The extra row is the header. This must hold before the loop, which reads decoded at i +
        // 1 for each table row i.
        ASSERT_EQ(decoded.size(), table.rows.size() + 1);
        EXPECT_EQ(decoded[0], table.header);
        for (std::size_t i = 0; i < table.rows.size(); ++i) {
            EXPECT_EQ(decoded[i + 1], texts(table.rows[i])) << "row " << i;
        }
    }
}

TEST(PortalSimRows, HeaderOnlyExportHasOneRow) {
    // The empty braces leave the table without rows. Its export must still carry the header, so a
    // reader can tell a report without bills from a document without a table.
    const ReportTable table{report_header(Family::inward), {}};
    const auto decoded = decode_export(export_document(table));
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0], table.header);
}

TEST(PortalSimCells, CleaningBlanksLineEndsAndTrimsUnicodeWhiteSpace) {
    // Line ends and tabs are replaced one for one, except that CR LF counts as a single line end:
    // "a\t\tb" keeps two blanks while ",\r\n" gives one. Trimming touches only the two ends and
    // goes by Unicode white space, to which U+200B does not belong, so the zero-width space stays.
    const struct {
        const char* name;
        std::string raw;
        std::string clean;
    } cases[] = {
        {"CR LF is one blank", "Mumbai,\r\nMaharashtra", "Mumbai, Maharashtra"},
        {"lone CR and LF", "a\rb\nc", "a b c"},
        {"tabs become blanks, inner runs stay", "a\t\tb  c", "a  b  c"},
        {"no-break spaces trimmed", "\u00A0Returned\u00A0", "Returned"},
        {"ideographic and em spaces trimmed", "\u3000x\u2003", "x"},
        {"zero-width space is kept", "\u200Bx", "\u200Bx"},
        {"only white space", " \u00A0\t ", ""},
        {"Devanagari untouched", " राम ", "राम"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clean_cell_text(c.raw), c.clean) << c.name;
    }
}

TEST(PortalSimDates, ParsesRealCalendarDatesOnly) {
    // Reading is looser than writing: "1/4/2024" is accepted but comes back padded as
    // "01/04/2024". The order of the parts, the slashes and the calendar are strict, so 29
    // February passes for 2024 and is refused for 2023. The formatted text is used only in
    // accepted cases, and refused ones leave it empty.
    const struct {
        const char* text;
        bool ok;
        const char* formatted;
    } cases[] = {
        {"01/04/2024", true, "01/04/2024"}, {"1/4/2024", true, "01/04/2024"},
        {"29/02/2024", true, "29/02/2024"}, {"29/02/2023", false, ""},
        {"31/04/2024", false, ""},          {"2024/04/01", false, ""},
        {"01-04-2024", false, ""},          {"", false, ""},
    };
    for (const auto& c : cases) {
        const auto d = parse_sim_date(c.text);
        EXPECT_EQ(d.has_value(), c.ok) << c.text;
        // If a good date is wrongly refused, the check above reports it, and this guard keeps the
        // test from reading an empty optional.
        if (d) {
            EXPECT_EQ(format_sim_date(*d), c.formatted);
        }
    }
}

TEST(PortalSimScenario, ReadsEveryKeyAndRefusesMistakes) {
    // The two forms of an empty_dates entry stand side by side: a plain string empties the day for
    // each family, an object with a family only for that one. The range rules likewise appear both
    // with and without a family.
    const auto s = scenario_from_json(nlohmann::json::parse(R"({
        "seed": 9, "otp": false, "reject_first_otp": true, "two_factor": "sms",
        "rows_min": 0, "rows_max": 2, "download_delay_ms": 1500,
        "empty_dates": ["03/04/2024", {"family": "inward", "date": "04/04/2024"}],
        "range_alert_once": [{"family": "outward", "from": "01/04/2024", "to": "05/04/2024"}],
        "export_never": [{"from": "06/04/2024", "to": "10/04/2024"}],
        "export_fails": [{"family": "inward", "from": "01/04/2024", "to": "05/04/2024",
                          "times": 3}],
        "header_only_ranges": [{"family": "others", "from": "11/04/2024", "to": "12/04/2024"}],
        "singular_others_menu": true, "hidden_reports_decoy": true,
        "no_reports_menu": true, "echo_login": true, "go_delay_ms": 250,
        "slow_go": [{"family": "outward", "from": "01/04/2024", "to": "05/04/2024",
                     "delay_ms": 4000}],
        "update_panel": true, "export_delay_ms": 700})"));
    EXPECT_EQ(s.seed, 9u);
    EXPECT_FALSE(s.otp);
    EXPECT_TRUE(s.reject_first_otp);
    EXPECT_EQ(s.two_factor, TwoFactor::sms);
    EXPECT_EQ(s.download_delay_ms, 1500);
    // The plain string form is asked about through others, a family it does not name.
    EXPECT_TRUE(s.is_empty_date(Family::others, date("03/04/2024")));
    EXPECT_TRUE(s.is_empty_date(Family::inward, date("04/04/2024")));
    EXPECT_FALSE(s.is_empty_date(Family::outward, date("04/04/2024")));
    ASSERT_EQ(s.range_alert_once.size(), 1u);
    // The rule above gives no "times", so this is the default of one. The export_fails rule sets 3
    // and is checked further down.
    EXPECT_EQ(s.range_alert_once[0].times, 1);
    EXPECT_TRUE(s.range_alert_once[0].range.matches(Family::outward, date("01/04/2024"),
                                                    date("05/04/2024")));
    EXPECT_FALSE(s.range_alert_once[0].range.matches(Family::inward, date("01/04/2024"),
                                                     date("05/04/2024")));
    // The rule has no family, so it matches others too. The dates must equal both ends of the
    // rule: 06/04 to 09/04 lies inside 06/04 to 10/04 and still does not match.
    EXPECT_TRUE(s.export_never[0].matches(Family::others, date("06/04/2024"), date("10/04/2024")));
    EXPECT_FALSE(s.export_never[0].matches(Family::others, date("06/04/2024"), date("09/04/2024")));
    ASSERT_EQ(s.export_fails.size(), 1u);
    EXPECT_EQ(s.export_fails[0].times, 3);
    EXPECT_TRUE(
        s.export_fails[0].range.matches(Family::inward, date("01/04/2024"), date("05/04/2024")));
    EXPECT_TRUE(s.singular_others_menu);
    EXPECT_TRUE(s.hidden_reports_decoy);
    EXPECT_TRUE(s.no_reports_menu);
    EXPECT_TRUE(s.echo_login);
    EXPECT_EQ(s.go_delay_ms, 250);
    ASSERT_EQ(s.slow_go.size(), 1u);
    EXPECT_EQ(s.slow_go[0].delay_ms, 4000);
    EXPECT_TRUE(
        s.slow_go[0].range.matches(Family::outward, date("01/04/2024"), date("05/04/2024")));
    EXPECT_TRUE(s.update_panel);
    EXPECT_EQ(s.export_delay_ms, 700);

    // Each text has one mistake: an unknown key or word, a minimum above the maximum, a date not
    // in the calendar, a count of zero, a negative delay, a value of the wrong type, a missing
    // delay. Refusing the unknown "delay" matters because a misspelt key would otherwise leave a
    // scenario quietly without its rule.
    for (const char* bad :
         {R"({"colour": 1})", R"({"two_factor": "email"})", R"({"rows_min": 3, "rows_max": 2})",
          R"({"empty_dates": ["31/04/2024"]})",
          R"({"export_fails": [{"from": "01/04/2024", "to": "02/04/2024", "times": 0}]})",
          R"({"export_never": [{"family": "all", "from": "01/04/2024",
                                                  "to": "02/04/2024"}]})",
          R"({"go_delay_ms": -1})", R"({"export_delay_ms": -1})", R"({"go_delay_ms": "5"})",
          R"({"update_panel": "yes"})",
          R"({"slow_go": {"from": "01/04/2024", "to": "02/04/2024", "delay_ms": 5}})",
          R"({"slow_go": ["01/04/2024"]})",
          R"({"slow_go": [{"from": "01/04/2024", "to": "02/04/2024"}]})",
          R"({"slow_go": [{"from": "01/04/2024", "to": "02/04/2024", "delay_ms": -5}]})",
          R"({"slow_go": [{"from": "01/04/2024", "to": "31/04/2024", "delay_ms": 5}]})",
          R"({"slow_go": [{"from": "01/04/2024", "to": "02/04/2024", "delay": 5}]})"}) {
        // The parse call is inside the checked expression, so a text that is not valid JSON would
        // also throw and pass. Keep new entries well formed, so that it is the scenario reader
        // that refuses them.
        EXPECT_ANY_THROW(scenario_from_json(nlohmann::json::parse(bad))) << bad;
    }
}

// A column added from a day on: reports whose range reaches the day have it, after the named
// column (or first); rows of earlier days have it empty, and the other cells stay as they were.
TEST(PortalSimScenario, ExtraColumnsJoinReportsFromTheirDayOn) {
    // The two columns differ on each point: one is for outward alone, sits after a named column
    // and starts on 06/04, the other is for all families, goes first because "after" is null, and
    // starts on 08/04.
    const auto s = scenario_from_json(nlohmann::json::parse(R"({"seed": 5, "extra_columns": [
        {"family": "outward", "name": "Ship-To GSTIN", "after": "Other Party GSTIN",
         "from": "06/04/2024"},
        {"name": "Closure Status", "after": null, "from": "08/04/2024"}]})"));
    ASSERT_EQ(s.extra_columns.size(), 2u);
    // The copy keeps the seed and the row limits and loses only the added columns, so its report
    // is what the other cells must still look like.
    Scenario plain_scenario = s;
    plain_scenario.extra_columns.clear();

    // This range ends the day before the first column starts, so the header must be the plain one.
    const auto before =
        report_for_range(s, Family::outward, date("01/04/2024"), date("05/04/2024"));
    EXPECT_EQ(before.header, report_header(Family::outward));

    // The range covers all three states: on 05/04 neither column has begun, on 06/04 and 07/04
    // only Ship-To GSTIN has, and from 08/04 both have.
    const auto from = date("05/04/2024");
    const auto to = date("09/04/2024");
    const auto across = report_for_range(s, Family::outward, from, to);
    const auto plain = report_for_range(plain_scenario, Family::outward, from, to);
    std::vector<std::string> header = report_header(Family::outward);
    // The order of these two inserts matters. Position 6 is counted in the plain header; the
    // insert at the front then moves Ship-To GSTIN to 7, which is the index used for the rows
    // below.
    header.insert(header.begin() + 6, "Ship-To GSTIN");
    header.insert(header.begin(), "Closure Status");
    EXPECT_EQ(across.header, header);
    // The header for a single day must agree with that of a report ending on that day, as the end
    // of the range decides which columns are in.
    EXPECT_EQ(report_header(s, Family::outward, to), header);
    ASSERT_EQ(across.rows.size(), plain.rows.size());
    // Rows come in day order, so those of 05/04, the only day here without Ship-To GSTIN, are the
    // first ones, and r below this count picks them out.
    const std::size_t first_day_rows = rows_for_date(s, Family::outward, from).size();
    for (std::size_t r = 0; r < across.rows.size(); ++r) {
        const auto& row = across.rows[r];
        ASSERT_EQ(row.size(), header.size());
        // The date is column 1 of the plain report and is at 2 here because of the column put in
        // front.
        const auto when = row[2].text;  // EWB Date, "DD/MM/YYYY hh:mm:ss AM"
        EXPECT_EQ(row[7].text.empty(), r < first_day_rows) << when;
        // Comparing as text works because all dates here are in April 2024, so the leading day
        // decides. "07/04/2024 ..." sorts before "08/04/2024", while a text of the 8th starts with
        // the whole of it and is longer, so it is not less.
        EXPECT_EQ(row[0].text.empty(), when < "08/04/2024") << when;
        std::vector<std::string> rest;
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Leaves out the two added columns, so what remains must equal the plain row cell for
            // cell.
            if (c != 0 && c != 7) {
                rest.push_back(row[c].text);
            }
        }
        std::vector<std::string> expected;
        for (const auto& cell : plain.rows[r]) {
            expected.push_back(cell.text);
        }
        EXPECT_EQ(rest, expected);
    }
    // The inward report gets only the column meant for every family.
    EXPECT_EQ(report_header(s, Family::inward, to).front(), "Closure Status");
    EXPECT_EQ(report_header(s, Family::inward, to).size(),
              report_header(Family::inward).size() + 1);

    // The last entry names a column that the outward report has and the others report lacks, so
    // "after" has to be looked up in the header of the rule's own family. The rest are an unknown
    // column, an empty name, an impossible date and an unknown key.
    for (const char* bad : {
             R"({"extra_columns": [{"name": "X", "after": "Nowhere", "from": "01/04/2024"}]})",
             R"({"extra_columns": [{"name": "", "from": "01/04/2024"}]})",
             R"({"extra_columns": [{"name": "X", "from": "31/04/2024"}]})",
             R"({"extra_columns": [{"name": "X", "from": "01/04/2024", "before": "A"}]})",
             R"({"extra_columns": [{"family": "others", "name": "X", "after": "Other Party GSTIN",
                                   "from": "01/04/2024"}]})",
         }) {
        EXPECT_ANY_THROW(scenario_from_json(nlohmann::json::parse(bad))) << bad;
    }
}

// Alice sets each optional key and bob sets none, so bob shows the defaults. His empty password is
// accepted, unlike the empty username and empty one-time code among the refused texts below.
TEST(PortalSimScenario, ReadsUsersWithTheirOwnOtpSeedAndRejection) {
    const auto s = scenario_from_json(nlohmann::json::parse(R"({
        "users": [{"username": "alice", "password": "pw-a", "otp": "111111", "seed": 42,
                   "reject_first_otp": true},
                  {"username": "bob", "password": ""}]})"));
    ASSERT_EQ(s.users.size(), 2u);
    const User* alice = s.find_user("alice");
    const User* bob = s.find_user("bob");
    // Both pointers must be there before they are followed, since find_user answers nullptr for a
    // name that is not listed.
    ASSERT_NE(alice, nullptr);
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(alice->otp, "111111");
    EXPECT_EQ(alice->seed, 42u);
    EXPECT_TRUE(alice->reject_first_otp);
    EXPECT_FALSE(bob->otp.has_value());
    // A user without a seed gets one derived from the name, so the rows differ between users and
    // stay the same from run to run.
    EXPECT_EQ(bob->seed, seed_from_name("bob"));
    EXPECT_FALSE(bob->reject_first_otp);
    EXPECT_EQ(s.find_user("carol"), nullptr);
    EXPECT_EQ(s.rows_seed("alice"), 42u);
    EXPECT_EQ(s.rows_seed("bob"), seed_from_name("bob"));
    // Once users are listed, the default login is unknown like any other name, and asking for its
    // rows throws instead of falling back to the scenario's own seed.
    EXPECT_THROW(s.rows_seed("demo-user"), std::invalid_argument);

    // Besides missing and empty values, this covers a code given as a number, which must be a
    // string, a negative seed, an unknown key, and the same username twice, where a lookup by name
    // could not tell the two apart.
    for (
        const char* bad :
        {R"({"users": []})", R"({"users": {"username": "a", "password": "p"}})",
         R"({"users": ["alice"]})", R"({"users": [{"password": "p"}]})",
         R"({"users": [{"username": "", "password": "p"}]})", R"({"users": [{"username": "a"}]})",
         R"({"users": [{"username": "a", "password": "p", "otp": ""}]})",
         R"({"users": [{"username": "a", "password": "p", "otp": 123456}]})",
         R"({"users": [{"username": "a", "password": "p", "seed": -1}]})",
         R"({"users": [{"username": "a", "password": "p", "pin": "1"}]})",
         R"({"users": [{"username": "a", "password": "p"}, {"username": "a", "password": "q"}]})"}) {
        EXPECT_ANY_THROW(scenario_from_json(nlohmann::json::parse(bad))) << bad;
    }
}

TEST(PortalSimScenario, LoginsAcceptedWithAndWithoutUsers) {
    Scenario one;
    Scenario several;
    // The values go in order: username, password, one-time code, seed, and whether the first code
    // is rejected. The code is nullopt because accepts looks at the name and password only.
    several.users = {{"alice", "pw-a", std::nullopt, 1, false},
                     {"bob", "pw-b", std::nullopt, 2, false}};
    const struct {
        const char* name;
        // Held by reference, so one and several must be declared before the table and outlive it.
        const Scenario& scenario;
        const char* user;
        const char* password;
        bool accepted;
    } cases[] = {
        {"the one user", one, "demo-user", "demo-pass", true},
        {"the one user, wrong password", one, "demo-user", "pw-a", false},
        {"a listed user", several, "bob", "pw-b", true},
        {"another user's password", several, "bob", "pw-a", false},
        {"an unlisted user", several, "carol", "pw-a", false},
        {"the default user is not listed", several, "demo-user", "demo-pass", false},
    };
    // An empty user list accepts the built-in login; a list replaces it rather than adding to it,
    // which is why demo-user passes with one and fails with several. The password must be that
    // user's own, not just one found in the list.
    for (const auto& c : cases) {
        EXPECT_EQ(c.scenario.accepts(c.user, c.password), c.accepted) << c.name;
    }
}

TEST(PortalSimRows, EachUserHasRowsOfItsOwn) {
    Scenario s = scenario_with_seed(7);
    // Only the users are taken from the parsed scenario; the seed of 7 and the limits of two to
    // five rows set above stay. Alice and bob have no seed and get one from their names.
    s.users = scenario_from_json(nlohmann::json::parse(R"({"users": [
        {"username": "alice", "password": "a"}, {"username": "bob", "password": "b"},
        {"username": "carol", "password": "c", "seed": 7}]})"))
                  .users;
    const sys_days from = date("01/04/2024");
    const sys_days to = date("05/04/2024");
    const auto alice = report_for_range(s, Family::outward, from, to, "alice");
    const auto bob = report_for_range(s, Family::outward, from, to, "bob");
    ASSERT_FALSE(alice.rows.empty());
    ASSERT_FALSE(bob.rows.empty());
    EXPECT_NE(texts(alice.rows[0]), texts(bob.rows[0]));
    const auto again = report_for_range(s, Family::outward, from, to, "alice");
    ASSERT_EQ(again.rows.size(), alice.rows.size());
    EXPECT_EQ(texts(again.rows.back()), texts(alice.rows.back()));
    // A user's seed makes the rows a single-user scenario with that seed makes.
    const auto carol = report_for_range(s, Family::outward, from, to, "carol");
    // Carol's seed is 7, the same as this scenario's, so her rows must match row for row. It shows
    // that a user counts only through the seed and that the name itself does not enter the rows.
    const auto single = report_for_range(scenario_with_seed(7), Family::outward, from, to);
    ASSERT_EQ(carol.rows.size(), single.rows.size());
    for (std::size_t i = 0; i < carol.rows.size(); ++i) {
        EXPECT_EQ(texts(carol.rows[i]), texts(single.rows[i])) << "row " << i;
    }
    // A name outside the list is an error and not an empty report, so a mistyped user in a test
    // cannot pass as a day without bills.
    EXPECT_THROW(report_for_range(s, Family::outward, from, to, "dave"), std::invalid_argument);
}

// Fixes the day at exactly three rows, so a test can name rows 1 to 3 and knows that 4 is out of
// range, and leaves inward without rows on 03/04. The argument is pasted in as the value of
// "row_changes", so it must be a complete JSON value; the closing brace is added here.
Scenario with_changes(const std::string& changes) {
    return scenario_from_json(nlohmann::json::parse(
        R"({"seed": 5, "rows_min": 3, "rows_max": 3, "status_column": true,
            "empty_dates": [{"family": "inward", "date": "03/04/2024"}], "row_changes": )" +
        changes + "}"));
}

// Row changes alter only the rows they name, in every answer built from the day's rows.
TEST(PortalSimRowChanges, ChangeOnlyTheNamedRowsAndAddRowsOfTheirOwn) {
    // Row numbers in a change start at 1, so row 1 is before[0]. The changes cover the four kinds,
    // with "new" given twice on one day to see that the two added rows differ.
    const Scenario s = with_changes(R"([
        {"family": "outward", "date": "02/04/2024", "row": 1, "change": "status",
         "value": "Cancelled"},
        {"family": "outward", "date": "02/04/2024", "row": 2, "change": "validity",
         "value": "20/04/2024 11:59:00 PM"},
        {"family": "outward", "date": "02/04/2024", "row": 3, "change": "gone"},
        {"family": "outward", "date": "02/04/2024", "change": "new"},
        {"family": "outward", "date": "02/04/2024", "change": "new"},
        {"family": "inward", "date": "03/04/2024", "change": "new"}])");
    const sys_days day = date("02/04/2024");
    const auto before = generated_rows(s, Family::outward, day);
    const auto after = rows_for_date(s, Family::outward, day);
    ASSERT_EQ(before.size(), 3u);
    // Three generated rows, less the one gone, plus two new make four. The changed rows keep their
    // places at 0 and 1, and the new ones follow at 2 and 3.
    ASSERT_EQ(after.size(), 4u);
    // The status column is added after the standard ones, so its index equals the length of the
    // standard header.
    const std::size_t status = report_header(Family::outward).size();
    EXPECT_EQ(report_header(s, Family::outward, day).back(), "Status");
    // Starts from the full generated row and replaces one cell, so the comparison also proves that
    // the other cells were left alone.
    auto expected_first = texts(before[0]);
    expected_first[status] = "Cancelled";
    EXPECT_EQ(texts(after[0]), expected_first);
    auto expected_second = texts(before[1]);
    EXPECT_EQ(expected_second[status], "Active");
    // Index 13 is the Valid Upto column, the one a "validity" change writes to.
    expected_second[13] = "20/04/2024 11:59:00 PM";
    EXPECT_EQ(texts(after[1]), expected_second);
    // The number of the gone row is included, so a new row may not take it over. Three generated
    // and two new numbers give five entries only if all of them differ.
    const std::set<std::string> numbers = {before[0][0].text, before[1][0].text, before[2][0].text,
                                           after[2][0].text, after[3][0].text};
    EXPECT_EQ(numbers.size(), 5u) << "new rows need bill numbers of their own";
    for (const auto& row : {after[2], after[3]}) {
        // A new row's bill number has twelve digits, four fixed and eight that vary.
        EXPECT_TRUE(std::regex_match(row[0].text, std::regex("3411[0-9]{8}")));
        EXPECT_EQ(row.size(), status + 1);
        EXPECT_EQ(row[status].text, "Active");
    }
    // A quiet day may get a row; other days and families are as generated.
    EXPECT_EQ(rows_for_date(s, Family::inward, date("03/04/2024")).size(), 1u);
    // Each pair is one step away from the changed day: the same family a day earlier, and the same
    // day for another family. A change matched by date alone or by family alone would show here.
    for (const auto& [family, text] :
         {std::pair{Family::outward, "01/04/2024"}, std::pair{Family::inward, "02/04/2024"}}) {
        const auto plain = generated_rows(s, family, date(text));
        const auto changed = rows_for_date(s, family, date(text));
        ASSERT_EQ(plain.size(), changed.size()) << text;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            EXPECT_EQ(texts(plain[i]), texts(changed[i])) << text;
        }
    }
    const auto range = report_for_range(s, Family::outward, date("01/04/2024"), day);
    // The range goes through the changes as well: three rows on 01/04 and four on 02/04 make
    // seven.
    EXPECT_EQ(range.rows.size(), 7u);
    for (const auto& row : range.rows) {
        // Holds for the new rows too, which must have the added status column to stay level with
        // the header.
        EXPECT_EQ(row.size(), range.header.size());
    }
}

TEST(PortalSimRowChanges, ExpectedChangesListNewAndChangedInRowOrderThenGone) {
    // The changes are listed out of date order, and status before validity for the same row, so
    // the expected order cannot come from simply repeating the input.
    const Scenario s = with_changes(R"([
        {"family": "outward", "date": "03/04/2024", "row": 1, "change": "gone"},
        {"family": "outward", "date": "02/04/2024", "row": 2, "change": "status",
         "value": "Cancelled"},
        {"family": "outward", "date": "02/04/2024", "row": 2, "change": "validity",
         "value": "20/04/2024 11:59:00 PM"},
        {"family": "outward", "date": "02/04/2024", "row": 1, "change": "status",
         "value": "Active"},
        {"family": "outward", "date": "01/04/2024", "row": 3, "change": "gone"},
        {"family": "outward", "date": "01/04/2024", "change": "new"},
        {"family": "inward", "date": "02/04/2024", "row": 1, "change": "gone"}])");
    const auto day1 = generated_rows(s, Family::outward, date("01/04/2024"));
    const auto day2 = generated_rows(s, Family::outward, date("02/04/2024"));
    const auto day3 = generated_rows(s, Family::outward, date("03/04/2024"));
    // The new row has no counterpart in generated_rows, so its number is read from the changed
    // day, where it comes last.
    const std::string added = rows_for_date(s, Family::outward, date("01/04/2024")).back()[0].text;
    // New and changed rows come first in row order, then the gone ones: the row added on 01/04,
    // row 2 of 02/04, then row 3 of 01/04 and row 1 of 03/04. Within row 2 the lines follow the
    // columns, so Valid Upto stands before Status.
    const auto lines = expected_changes(s, Family::outward, date("01/04/2024"), date("05/04/2024"));
    std::vector<std::string> got;
    for (const auto& line : lines) {
        // Joins the five fields with bars, so one comparison checks content and order together.
        // New and gone lines leave the column and both values empty and end in three bars.
        got.push_back(line.ewb_no + "|" + line.change + "|" + line.column + "|" + line.before +
                      "|" + line.after);
    }
    // The status set to what it was is no change.
    const std::vector<std::string> want = {
        added + "|new|||",
        day2[1][0].text + "|changed|Valid Upto|" + day2[1][13].text + "|20/04/2024 11:59:00 PM",
        day2[1][0].text + "|changed|Status|Active|Cancelled",
        day1[2][0].text + "|gone|||",
        day3[0][0].text + "|gone|||",
    };
    EXPECT_EQ(got, want);
    EXPECT_TRUE(
        expected_changes(s, Family::outward, date("04/04/2024"), date("05/04/2024")).empty());
    EXPECT_EQ(expected_changes(s, Family::inward, date("01/04/2024"), date("05/04/2024")).size(),
              1u);
}

TEST(PortalSimRowChanges, ReachOnlyTheNamedUser) {
    // Both users start with two rows. The "new" change names no user and reaches both, while
    // "gone" reaches bob alone: alice has 2 + 1 = 3 rows and bob 2 - 1 + 1 = 2.
    const auto s = scenario_from_json(nlohmann::json::parse(R"({"rows_min": 2, "rows_max": 2,
        "users": [{"username": "alice", "password": "a"}, {"username": "bob", "password": "b"}],
        "row_changes": [{"family": "others", "date": "01/04/2024", "row": 2, "change": "gone",
                         "user": "bob"},
                        {"family": "others", "date": "01/04/2024", "change": "new"}]})"));
    EXPECT_EQ(rows_for_date(s, Family::others, date("01/04/2024"), "alice").size(), 3u);
    EXPECT_EQ(rows_for_date(s, Family::others, date("01/04/2024"), "bob").size(), 2u);
    // Bob's count is the same before and after, so it cannot show that a row went. The second
    // place must now hold another row, while the first is untouched.
    const auto bob = rows_for_date(s, Family::others, date("01/04/2024"), "bob");
    const auto bob_before = generated_rows(s, Family::others, date("01/04/2024"), "bob");
    EXPECT_EQ(texts(bob[0]), texts(bob_before[0]));
    EXPECT_NE(texts(bob[1]), texts(bob_before[1])) << "bob's second row is gone";
}

TEST(PortalSimRowChanges, RefuseChangesThatNameNoRowOrClash) {
    // Two members without braces, pasted into the objects below so that each case shows only the
    // part that is wrong.
    const std::string day = R"("family": "outward", "date": "02/04/2024")";
    // Apart from malformed entries, the refusals keep each change meaningful: the row must exist
    // among the day's generated rows, "new" takes no number, "gone" takes no value, a value may
    // not be blank, and one row may not get the same kind of change twice or be both changed and
    // gone.
    const struct {
        const char* name;
        std::string changes;
    } cases[] = {
        {"not a list", "{" + day + R"(, "row": 1, "change": "gone"})"},
        {"unknown key", "[{" + day + R"(, "row": 1, "change": "gone", "column": "X"}])"},
        {"unknown change", "[{" + day + R"(, "row": 1, "change": "moved"}])"},
        {"unknown family",
         R"([{"family": "all", "date": "02/04/2024", "row": 1, "change": "gone"}])"},
        {"bad date",
         R"([{"family": "outward", "date": "31/04/2024", "row": 1, "change": "gone"}])"},
        {"no row number", "[{" + day + R"(, "change": "gone"}])"},
        {"row 0", "[{" + day + R"(, "row": 0, "change": "gone"}])"},
        {"row past the day's rows", "[{" + day + R"(, "row": 4, "change": "gone"}])"},
        {"row on a quiet day",
         R"([{"family": "inward", "date": "03/04/2024", "row": 1, "change": "gone"}])"},
        {"a new row with a number", "[{" + day + R"(, "row": 1, "change": "new"}])"},
        {"status without a value", "[{" + day + R"(, "row": 1, "change": "status"}])"},
        {"gone with a value", "[{" + day + R"(, "row": 1, "change": "gone", "value": "x"}])"},
        {"empty value", "[{" + day + R"(, "row": 1, "change": "validity", "value": " "}])"},
        {"a user without users", "[{" + day + R"(, "row": 1, "change": "gone", "user": "x"}])"},
        {"changed twice the same way",
         "[{" + day + R"(, "row": 1, "change": "status", "value": "A"}, {)" + day +
             R"(, "row": 1, "change": "status", "value": "B"}])"},
        {"changed and gone", "[{" + day + R"(, "row": 2, "change": "validity", "value": "A"}, {)" +
                                 day + R"(, "row": 2, "change": "gone"}])"},
    };
    for (const auto& c : cases) {
        // The exact type matters here: a JSON parse error is not a std::invalid_argument, so a
        // case that was pasted together wrongly fails the test instead of passing as a refusal.
        EXPECT_THROW(with_changes(c.changes), std::invalid_argument) << c.name;
    }
    // Written out instead of going through with_changes, because that helper turns the status
    // column on.
    EXPECT_THROW(scenario_from_json(nlohmann::json::parse(
                     R"({"row_changes": [{"family": "outward", "date": "02/04/2024", "row": 1,
                                          "change": "status", "value": "Cancelled"}]})")),
                 std::invalid_argument)
        << "a status change needs the status column";
    // The list of users is there but lacks bob; the table above covers a user named with no list
    // at all.
    EXPECT_THROW(scenario_from_json(nlohmann::json::parse(
                     R"({"users": [{"username": "alice", "password": "a"}],
                         "row_changes": [{"family": "outward", "date": "02/04/2024",
                                          "change": "new", "user": "bob"}]})")),
                 std::invalid_argument)
        << "an unknown user";
    // The check waits for the row counts however the keys are ordered.
    EXPECT_NO_THROW(scenario_from_json(nlohmann::json::parse(
        R"({"row_changes": [{"family": "outward", "date": "02/04/2024", "row": 6,
                             "change": "gone"}], "rows_min": 6, "rows_max": 6})")));
}

TEST(PortalSimScenario, SlowGoRulesOverrideTheGoDelayForTheirExactRange) {
    Scenario s;
    s.go_delay_ms = 100;
    // The rules are tried in order and the first that fits wins. The outward range also fits the
    // last rule, so putting that one first would give 50 instead of 3000.
    s.slow_go = {{{Family::outward, date("01/04/2024"), date("05/04/2024")}, 3000},
                 {{std::nullopt, date("06/04/2024"), date("10/04/2024")}, 0},
                 {{std::nullopt, date("01/04/2024"), date("05/04/2024")}, 50}};
    // The last two cases share one end with a rule but not the other, so they fall back to the
    // general delay of 100. The 0 must be taken as a set delay and not as a missing one.
    const struct {
        Family family;
        const char* from;
        const char* to;
        int delay_ms;
    } cases[] = {
        {Family::outward, "01/04/2024", "05/04/2024", 3000},
        {Family::inward, "01/04/2024", "05/04/2024", 50},  // the family-free rule after it
        {Family::others, "06/04/2024", "10/04/2024", 0},   // a rule may also speed a Go up
        {Family::outward, "01/04/2024", "04/04/2024", 100},
        {Family::outward, "02/04/2024", "05/04/2024", 100},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.go_delay_for(c.family, date(c.from), date(c.to)), c.delay_ms)
            << family_name(c.family) << " " << c.from << "-" << c.to;
    }
}

TEST(PortalSimPages, BodiesNameTheirPage) {
    const Scenario s;
    // The report page is built from an untouched ReportView, so it must also render with no
    // family, dates or grid set.
    const std::pair<std::string, std::string> pages[] = {
        {"home", home_page()},
        {"login", login_page("")},
        {"otp", otp_page(false, "")},
        {"mandatory2fa", mandatory_2fa_page()},
        {"sms2freg", sms_2fa_page()},
        {"mainmenu", main_menu_page(s, "demo-user")},
        {"report", report_page(ReportView{})},
    };
    for (const auto& [name, html] : pages) {
        // The whole body tag is searched for, quotes and closing bracket included, so another
        // attribute on that tag or a longer page name would not match.
        EXPECT_NE(html.find("<body data-portal-sim-page=\"" + name + "\">"), std::string::npos)
            << name;
        EXPECT_NE(html.find("'data-viewport'"), std::string::npos) << name;
    }
}

TEST(PortalSimPages, MainMenuWithoutReportsKeepsTheRest) {
    Scenario s;
    s.no_reports_menu = true;
    const std::string html = main_menu_page(s, "demo-user");
    // The word must be absent from the whole page and not only from the menu entry, so it may not
    // appear in a script or a comment either.
    EXPECT_EQ(html.find("Reports"), std::string::npos);
    EXPECT_NE(html.find("<span>User Management</span>"), std::string::npos);
    EXPECT_NE(html.find("<span>e-Waybill</span>"), std::string::npos);
}

TEST(PortalSimPages, EchoShowsTheLoginBackEscapedAndRaw) {
    const Scenario s;
    // Holds the three characters that change when escaped, the ampersand, the bracket and the
    // quote. It has no "-->", which would end the HTML comment it is also placed in.
    const std::string typed = "p&w<\"1 x7Kq 246810";
    ReportView view;
    view.echo = typed;
    for (const std::string& html : {main_menu_page(s, "demo-user", typed), report_page(view)}) {
        // The same text is looked for in three places: escaped in an input's value, escaped as the
        // content of a span, and as typed inside a comment.
        EXPECT_NE(html.find("value=\"p&amp;w&lt;&quot;1 x7Kq 246810\""), std::string::npos);
        EXPECT_NE(html.find(">p&amp;w&lt;&quot;1 x7Kq 246810</span>"), std::string::npos);
        EXPECT_NE(html.find("<!-- " + typed + " -->"), std::string::npos);
    }
    // Without the echo argument the page must not have the field at all, not even an empty one.
    EXPECT_EQ(main_menu_page(s, "demo-user").find("hdnEcho"), std::string::npos);
}

// Both kinds of page wrap the Export button and the grid, and only them, in the result area, and
// an asynchronous Go's answer holds exactly what the whole page puts there.
TEST(PortalSimPages, ResultAreaIsTheSameInBothKindsOfPageAndInTheAsyncAnswer) {
    ReportView view;
    view.family = Family::inward;
    view.from_text = "01/04/2024";
    view.to_text = "02/04/2024";
    view.grid = report_for_range(scenario_with_seed(4), Family::inward, date("01/04/2024"),
                                 date("02/04/2024"));
    view.view_state = "/wEPDwUKabc";
    // Includes the line break after the opening tag, because the comparison below is made
    // character by character and the area's text starts on the next line.
    const std::string open = std::string("<div id=\"") + result_area_id + "\">\n";
    for (const bool update_panel : {false, true}) {
        view.update_panel = update_panel;
        const std::string page = report_page(view);
        const auto answer = nlohmann::json::parse(async_go_answer(view));
        const std::string area = answer.at("area");
        // Finds the opening tag, the answer's area and the closing tag as one unbroken run, so an
        // extra blank or element on either side fails. The two ways of building the area have to
        // stay identical.
        EXPECT_NE(page.find(open + area + "</div>"), std::string::npos) << update_panel;
        EXPECT_NE(area.find("id=\"btnExport\""), std::string::npos);
        EXPECT_NE(area.find("id=\"ctl00_ContentPlaceHolder1_GridView1\""), std::string::npos);
        EXPECT_EQ(area.find("txtDate"), std::string::npos) << "the dates stay out of the area";
        EXPECT_EQ(area.find("btnGo"), std::string::npos);
        EXPECT_EQ(answer.at("view_state"), view.view_state);
        EXPECT_EQ(answer.at("alert"), "");
        // Turns the search into true or false and compares it with the flag, so the script's words
        // must be in the page with the update panel and absent from the other.
        EXPECT_EQ(page.find("get_isInAsyncPostBack") != std::string::npos, update_panel);
        EXPECT_EQ(page.find("X-MicrosoftAjax") != std::string::npos, update_panel);
    }

    // With no grid the answer's area is empty and only the alert speaks. The page still has the
    // element itself, so a later answer has a place to go.
    ReportView none;
    none.update_panel = true;
    none.alert = "No Record Found";
    const auto answer = nlohmann::json::parse(async_go_answer(none));
    EXPECT_EQ(answer.at("area"), "");
    EXPECT_EQ(answer.at("alert"), "No Record Found");
    EXPECT_NE(report_page(none).find(open + "</div>"), std::string::npos) << "an empty area";
}

// The Go script runs in the page, so its words must not meet the clients' text searches.
TEST(PortalSimPages, UpdatePanelScriptKeepsClearOfSearchedTexts) {
    // The two views differ only in the flag, so a difference in the counts below can come only
    // from what the update panel adds.
    ReportView plain;
    ReportView async = plain;
    async.update_panel = true;
    const std::string before = report_page(plain);
    const std::string after = report_page(async);
    for (const char* word : {"Reports", "Export", "Excel", "No Record", "No Data", "Grid"}) {
        // Counts occurrences instead of testing for absence, since the plain page may already hold
        // some of these words. The search resumes one character after each hit, so overlapping
        // hits would count as well.
        const auto count = [word](const std::string& html) {
            std::size_t n = 0;
            for (auto at = html.find(word); at != std::string::npos; at = html.find(word, at + 1)) {
                ++n;
            }
            return n;
        };
        EXPECT_EQ(count(after), count(before)) << word;
    }
}

TEST(PortalSimScenario, MenuIdsMatchTheFamilies) {
    // The numbers do not follow the order in which the families are listed elsewhere, so they are
    // spelt out here and cannot be derived from a position.
    EXPECT_EQ(family_page_id(Family::outward), 3);
    EXPECT_EQ(family_page_id(Family::inward), 1);
    EXPECT_EQ(family_page_id(Family::others), 2);
    for (Family f : {Family::outward, Family::inward, Family::others}) {
        // Goes from family to number or name and back, so two families sharing one would fail. An
        // empty optional does not equal a family, so a failed lookup is caught as well.
        EXPECT_EQ(family_from_page_id(family_page_id(f)), f);
        EXPECT_EQ(family_from_name(family_name(f)), f);
    }
    // The first number past the three in use must give no family, rather than a default one.
    EXPECT_FALSE(family_from_page_id(4).has_value());
}

}  // namespace
}  // namespace portal_sim
