/*
 * Builds the simulated portal's report tables from a scenario, a family, a date range and a user,
 * and renders them as HTML. report_for_range walks the days, taking from rows_for_date the
 * generated rows with the scenario's changes applied, then puts the extra columns into header and
 * rows at matching positions. Rows come from seeded number streams, one per user, family and day,
 * so a day gives the same rows whatever range asks for it. A cell carries both its markup and the
 * text a reader should get from it; grid_markup and export_document write only the markup. No
 * state is kept between calls.
 */
#include "report_data.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "sim_date.h"

namespace portal_sim {

namespace {

// splitmix64: fixed arithmetic, so a seed gives the same rows with any standard library.
class Rng {
  public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}

    // Each call advances the state, so adding, dropping or reordering a draw anywhere in row
    // building changes the later values of that stream.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. n must be positive, as zero would divide by zero.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

    template <typename T, std::size_t N>
    const T& pick(const std::array<T, N>& items) {
        return items[static_cast<std::size_t>(below(static_cast<int>(N)))];
    }

  private:
    std::uint64_t state_;
};

// Grows two versions of a cell side by side: the HTML to send and the raw text behind it, which
// done() cleans into what a reader should end up with. A new kind of content has to go into both,
// or expected rows and page disagree.
class CellBuilder {
  public:
    CellBuilder& text(std::string_view t) {
        html_ += html_escape(std::string(t));
        raw_ += t;
        return *this;
    }
    CellBuilder& nbsp() {
        html_ += "&nbsp;";
        raw_ += "\u00A0";
        return *this;
    }
    CellBuilder& rupee_reference() {
        html_ += "&#8377;";
        raw_ += "\u20B9";
        return *this;
    }
    // GridView passes <br/> through; a reader joins the text on both sides.
    CellBuilder& br() {
        html_ += "<br/>";
        return *this;
    }
    // With nothing added the markup is &nbsp; while the text stays empty, so a blank cell is
    // expected to read as an empty string.
    Cell done() const { return {html_.empty() ? "&nbsp;" : html_, clean_cell_text(raw_)}; }

  private:
    std::string html_;
    std::string raw_;
};

Cell plain(std::string_view t) {
    return CellBuilder().text(t).done();
}

std::string two_digits(int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

// Indian digit grouping: 12,34,567.89
std::string rupees(std::int64_t paise) {
    // Works in whole paise to avoid floating-point rounding. The amount is taken to be zero or
    // more.
    std::string whole = std::to_string(paise / 100);
    std::string grouped;
    int n = static_cast<int>(whole.size());
    for (int i = 0; i < n; ++i) {
        const int left = n - i;
        grouped += whole[static_cast<std::size_t>(i)];
        // left counts the digits still to come, this one included. A comma follows when three
        // remain after it, then at every second digit further left: for 1234567 at left 6 and left
        // 4, giving 12,34,567.
        if (left > 1 && (left == 4 || (left > 4 && (left - 4) % 2 == 0))) {
            grouped += ',';
        }
    }
    return grouped + "." + two_digits(static_cast<int>(paise % 100));
}

// Makes 15 characters: a number from 01 to 37, five letters, four digits, a letter, a digit from 1
// to 9, Z and a digit. The last digit is drawn at random, not computed as a check digit.
std::string gstin(Rng& rng) {
    static const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string g = two_digits(1 + rng.below(37));
    for (int i = 0; i < 5; ++i) {
        g += letters[rng.below(26)];
    }
    for (int i = 0; i < 4; ++i) {
        g += static_cast<char>('0' + rng.below(10));
    }
    g += letters[rng.below(26)];
    g += static_cast<char>('1' + rng.below(9));
    g += 'Z';
    g += static_cast<char>('0' + rng.below(10));
    return g;
}

// Quotes, angle brackets, ampersands, commas and Devanagari put escaping and UTF-8 handling to
// work. make_row takes index 1 by number for awkward rows, so keep that entry in place.
const std::array<std::string_view, 7> kPartyNames = {
    "Sharma Traders, Pune", "\"Best\" Steel & Wire Pvt. Ltd.", "राम ट्रेडर्स",   "Lakshmi Textiles",
    "Om Sai <Logistics>",   "श्री गणेश एंटरप्राइजेज, नागपुर",        "Patel & Sons"};

const std::array<std::string_view, 5> kPlainPlaces = {"Pune", "Nashik", "Surat", "Indore", "नागपुर"};

// An awkward place is one of four forms with a line break, <br/> or tab inside; the value 4 leads
// to the plain default. The <br/> form reads as "Plot 12MIDC Bhosari", since br() adds nothing to
// the raw text.
Cell place(Rng& rng, bool awkward) {
    switch (awkward ? rng.below(4) : 4) {
        case 0:
            return plain("Mumbai,\r\nMaharashtra");
        case 1:
            return CellBuilder().text("Plot 12").br().text("MIDC Bhosari").done();
        case 2:
            return plain("Surat\nGujarat");
        case 3:
            return plain("Bengaluru\tKA");
        default:
            return plain(rng.pick(kPlainPlaces));
    }
}

// Variants 0 to 4 are fixed texts and any other draws between two. make_row passes 0 to 6, so two
// values in seven land in the default.
Cell remarks(Rng& rng, int variant) {
    switch (variant) {
        case 0:
            return CellBuilder().done();
        case 1:
            return plain("Part  delivery");
        case 2:
            return plain("Said \"urgent\", deliver by 5 PM");
        case 3:
            return CellBuilder().rupee_reference().text(" value incl. freight").done();
        case 4:
            return CellBuilder().nbsp().text("Returned goods").nbsp().done();
        default:
            return plain(rng.below(2) ? "माल वापसी" : "OK");
    }
}

// An awkward row pins the second party name, a rupee sign in the total, a blank vehicle, a line
// break in the from place and remark 3, where other rows leave these to chance.
Row make_row(Rng& rng, Family family, std::chrono::sys_days day, bool awkward) {
    using namespace std::chrono;
    static const std::array<std::string_view, 3> prefixes = {"3411", "3512", "3613"};
    // The family's numeric value is the index, so the enumerators must stay within 0 to 2. Eight
    // random digits complete a 12-digit number.
    std::string ewb(prefixes[static_cast<std::size_t>(family)]);
    for (int i = 0; i < 8; ++i) {
        ewb += static_cast<char>('0' + rng.below(10));
    }
    const int hour = 1 + rng.below(12);
    const std::string when = format_sim_date(day) + " " + two_digits(hour) + ":" +
                             two_digits(rng.below(60)) + ":" + two_digits(rng.below(60)) +
                             (rng.below(2) ? " PM" : " AM");
    std::string supply;
    switch (family) {
        case Family::outward:
            supply = "Outward";
            break;
        case Family::inward:
            supply = "Inward";
            break;
        case Family::others:
            supply = rng.below(2) ? "Inward" : "Outward";
            break;
    }
    const std::string doc_no = rng.below(3) ? "INV/24-25/" + std::to_string(1000 + rng.below(9000))
                                            : "DC-" + std::to_string(100 + rng.below(900));
    // The document is dated zero to two days before the bill, so it can fall before the start of
    // the requested range.
    const std::string doc_date = format_sim_date(day - days{rng.below(3)});
    const std::string party_gstin = rng.below(8) ? gstin(rng) : "URP";
    const std::string_view name = awkward ? kPartyNames[1] : rng.pick(kPartyNames);

    // Amounts are in paise: 100000 to 50099999, that is 1,000.00 to 5,00,999.99 rupees.
    const std::int64_t assessable = 100000 + rng.next() % 50000000;
    static const std::array<int, 4> rates = {5, 12, 18, 28};
    // Integer division drops fractions of a paisa. The total below adds this rounded figure, so
    // the three amount cells of a row agree exactly.
    const std::int64_t tax = assessable * rng.pick(rates) / 100;
    Cell total = awkward || rng.below(3) == 0
                     ? CellBuilder().rupee_reference().text(" " + rupees(assessable + tax)).done()
                     : plain(rupees(assessable + tax));

    Cell vehicle;
    const int vehicle_kind = awkward ? 0 : rng.below(4);
    if (vehicle_kind == 0) {
        vehicle = CellBuilder().done();
    } else if (vehicle_kind == 1) {
        // The outer spaces go into the markup but are trimmed from the expected text; the inner
        // ones stay.
        vehicle = plain(" KA01 MX " + std::to_string(1000 + rng.below(9000)) + " ");
    } else {
        vehicle = plain("MH12AB" + std::to_string(1000 + rng.below(9000)));
    }
    const Cell from = awkward ? plain("Mumbai,\r\nMaharashtra") : place(rng, rng.below(2) == 0);
    const Cell to = place(rng, rng.below(2) == 0);
    // One row in five has no validity; the others run out one to five days after the bill's day.
    const Cell valid = rng.below(5)
                           ? plain(format_sim_date(day + days{1 + rng.below(5)}) + " 11:59:00 PM")
                           : CellBuilder().done();
    const Cell note = remarks(rng, awkward ? 3 : rng.below(7));

    // The order must match report_header(Family) column for column, because cells carry no column
    // name.
    return {plain(ewb),
            plain(when),
            plain(supply),
            plain(doc_no),
            plain(doc_date),
            plain(party_gstin),
            plain(name),
            plain(rupees(assessable)),
            plain(rupees(tax)),
            total,
            vehicle,
            from,
            to,
            valid,
            note};
}

// Takes Unicode code points, not bytes. The no-break space U+00A0 counts, so &nbsp; padding is
// trimmed from the expected text; the zero-width space U+200B does not.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the UTF-8 sequence starting at `pos`; `len` receives its byte count.
char32_t decode_at(const std::string& s, std::size_t pos, std::size_t& len) {
    const auto b = static_cast<unsigned char>(s[pos]);
    len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // A sequence cut off by the end of the string is taken as a single byte, which keeps the loop
    // below from reading past the end.
    if (pos + len > s.size()) {
        len = 1;
        return b;
    }
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t i = 1; i < len; ++i) {
        // Each continuation byte adds six bits: E2 82 B9 starts as 2, becomes 0x82, then 0x20B9,
        // the rupee sign.
        c = (c << 6) | (static_cast<unsigned char>(s[pos + i]) & 0x3F);
    }
    return c;
}

// Where each extra column of the range goes, in the scenario's order; none for one that does
// not reach the range.
std::vector<std::optional<std::size_t>> extra_positions(const Scenario& scenario, Family family,
                                                        std::chrono::sys_days to,
                                                        std::vector<std::string>& header) {
    std::vector<std::optional<std::size_t>> positions;
    for (const ExtraColumn& column : scenario.extra_columns) {
        if (!column.applies(family, to)) {
            // The empty entry keeps positions in step with scenario.extra_columns, which
            // report_for_range indexes with the same number.
            positions.emplace_back();
            continue;
        }
        std::size_t at = 0;
        // Without an `after` the column goes to the very front. The search covers columns inserted
        // earlier in this loop, so one extra column can follow another.
        if (column.after) {
            const auto after = std::find(header.begin(), header.end(), *column.after);
            if (after == header.end()) {
                throw std::invalid_argument("extra column " + column.name + ": no column " +
                                            *column.after + " in this report");
            }
            at = static_cast<std::size_t>(after - header.begin()) + 1;
        }
        // Positions count the columns inserted so far, so they hold only if cells are later
        // inserted in this same order.
        header.insert(header.begin() + static_cast<std::ptrdiff_t>(at), column.name);
        positions.emplace_back(at);
    }
    return positions;
}

// A GSTIN-like value of the row's own, so the rows' other cells stay as without the column.
Cell extra_cell(const Row& row, const std::string& name) {
    // An FNV-1a hash of the first cell's text and the column name seeds a separate stream.
    // Spelling the hash out keeps the value the same across standard libraries, which std::hash
    // would not promise.
    std::uint64_t seed = 0xcbf29ce484222325ULL;
    for (const char c : row.front().text + "|" + name) {
        seed = (seed ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    }
    Rng rng(seed);
    return plain(gstin(rng));
}

// The status title goes last, matching the status cell that the row functions append.
std::vector<std::string> base_header(const Scenario& scenario, Family family) {
    std::vector<std::string> header = report_header(family);
    if (scenario.status_column) {
        header.emplace_back(kStatusColumn);
    }
    return header;
}

}  // namespace

// Gives the header report_for_range would have for the same `to`, without building rows. It throws
// likewise when an extra column names a missing neighbour.
std::vector<std::string> report_header(const Scenario& scenario, Family family,
                                       std::chrono::sys_days to) {
    std::vector<std::string> header = base_header(scenario, family);
    extra_positions(scenario, family, to, header);
    return header;
}

// The order is shared with make_row, and kValidUptoColumn must be the index of "Valid Upto" here.
// Extra columns name their neighbour by these exact titles, two of which differ for the others
// family.
std::vector<std::string> report_header(Family family) {
    return {"EWB No",
            "EWB Date",
            "Supply Type",
            "Doc No",
            "Doc Date",
            family == Family::others ? "Generator GSTIN" : "Other Party GSTIN",
            family == Family::others ? "Generator Name" : "Other Party Name",
            "Assessable Value",
            "Tax Amount",
            "Total Invoice Value",
            "Vehicle No",
            "From Place",
            "To Place",
            "Valid Upto",
            "Remarks"};
}

Cell text_cell(const std::string& text) {
    return plain(text);
}

std::vector<Row> generated_rows(const Scenario& scenario, Family family, std::chrono::sys_days day,
                                const std::string& user) {
    // An empty date has no generated rows, so a row change that points at one there makes
    // rows_for_date throw; added rows still appear.
    if (scenario.is_empty_date(family, day)) {
        return {};
    }
    const auto day_number = static_cast<std::uint64_t>(day.time_since_epoch().count());
    // The day is shifted by two bits to leave room for the family: day 100 with family value 2
    // gives 402. Multiplication binds tighter than ^, so only the user's seed is multiplied.
    Rng rng(scenario.rows_seed(user) * 0x100000001b3ULL ^ (day_number << 2) ^
            static_cast<std::uint64_t>(family));
    rng.next();
    // Both bounds are included: a minimum of 2 and a maximum of 5 give 2 + (0 to 3). rows_max must
    // not be less than rows_min.
    const int count = scenario.rows_min + rng.below(scenario.rows_max - scenario.rows_min + 1);
    std::vector<Row> rows;
    for (int i = 0; i < count; ++i) {
        // The first row of each day carries the awkward cells, so any range with rows has them.
        rows.push_back(make_row(rng, family, day, i == 0));
        if (scenario.status_column) {
            rows.back().push_back(plain(kActiveStatus));
        }
    }
    return rows;
}

// Applies changes in the scenario's order, so the later of two changes to one cell wins. Row
// numbers start at 1 and refer to the generated rows; added rows cannot be addressed.
std::vector<Row> rows_for_date(const Scenario& scenario, Family family, std::chrono::sys_days day,
                               const std::string& user) {
    std::vector<Row> rows = generated_rows(scenario, family, day, user);
    std::vector<bool> gone(rows.size(), false);
    std::vector<Row> added;
    for (const RowChange& change : scenario.row_changes) {
        if (!change.applies(family, day, user)) {
            continue;
        }
        if (change.kind == RowChange::Kind::added) {
            // Its own stream, so the generated rows stay as they were.
            const auto day_number = static_cast<std::uint64_t>(day.time_since_epoch().count());
            // The number of rows already added is part of the seed, so two additions on one day
            // draw from different streams.
            Rng rng((scenario.rows_seed(user) ^ 0x6e65772d726f77ULL) * 0x100000001b3ULL ^
                    (day_number << 8) ^ (static_cast<std::uint64_t>(family) << 4) ^ added.size());
            added.push_back(make_row(rng, family, day, false));
            if (scenario.status_column) {
                added.back().push_back(plain(kActiveStatus));
            }
            continue;
        }
        const auto at = static_cast<std::size_t>(change.row - 1);
        // Row 0 would wrap to a huge index, so the number itself is tested as well as the index. A
        // bad number throws rather than leaving the scenario's change silently undone.
        if (change.row < 1 || at >= rows.size()) {
            throw std::invalid_argument("row change: no row " + std::to_string(change.row) +
                                        " on " + format_sim_date(day));
        }
        if (change.kind == RowChange::Kind::gone) {
            // Only marked here and dropped after the loop, so numbers do not shift: once row 1 is
            // gone, a change to row 2 still reaches the second generated row.
            gone[at] = true;
        } else if (change.kind == RowChange::Kind::validity) {
            rows[at][kValidUptoColumn] = plain(change.value);
        } else {
            // Relies on the status being the row's last cell, which holds before extra columns are
            // inserted.
            rows[at].back() = plain(change.value);
        }
    }
    std::vector<Row> kept;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!gone[i]) {
            kept.push_back(std::move(rows[i]));
        }
    }
    // Added rows follow the day's generated ones, in the order of their changes.
    kept.insert(kept.end(), std::make_move_iterator(added.begin()),
                std::make_move_iterator(added.end()));
    return kept;
}

// Both end dates are included and days run in ascending order. If `from` is after `to`, the table
// has a header and no rows.
ReportTable report_for_range(const Scenario& scenario, Family family, std::chrono::sys_days from,
                             std::chrono::sys_days to, const std::string& user) {
    ReportTable table{base_header(scenario, family), {}};
    // Columns are settled once, from the range's end date, so all rows share one layout even when
    // a column starts partway through.
    const auto positions = extra_positions(scenario, family, to, table.header);
    for (auto day = from; day <= to; day += std::chrono::days{1}) {
        for (auto& row : rows_for_date(scenario, family, day, user)) {
            for (std::size_t e = 0; e < positions.size(); ++e) {
                if (!positions[e]) {
                    continue;
                }
                const ExtraColumn& column = scenario.extra_columns[e];
                // Days before the column's start get a blank cell, without which the later cells
                // of the row would slide under the wrong titles.
                Cell cell =
                    day >= column.from ? extra_cell(row, column.name) : CellBuilder().done();
                row.insert(row.begin() + static_cast<std::ptrdiff_t>(*positions[e]),
                           std::move(cell));
            }
            table.rows.push_back(std::move(row));
        }
    }
    return table;
}

// Turns line ends and tabs into spaces, then trims white space at both ends.
// "Mumbai,\r\nMaharashtra" becomes "Mumbai, Maharashtra", while runs of spaces inside, as in "Part
// delivery", are kept.
std::string clean_cell_text(const std::string& raw) {
    std::string s;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
            continue;  // CR LF counts as one line end
        }
        s += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
    }
    std::size_t begin = 0;
    std::size_t len = 0;
    while (begin < s.size() && is_white_space(decode_at(s, begin, len))) {
        begin += len;
    }
    std::size_t end = s.size();
    while (end > begin) {
        std::size_t start = end - 1;
        // Steps back over UTF-8 continuation bytes to the start of the last character. A trailing
        // no-break space is C2 A0: start moves from A0 to C2, and both bytes are cut together.
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
            --start;
        }
        if (!is_white_space(decode_at(s, start, len))) {
            break;
        }
        end = start;
    }
    return s.substr(begin, end - begin);
}

// Reads the input once and writes elsewhere, so the ampersands of its own entities are not escaped
// again. Bytes of multi-byte characters pass through unchanged.
std::string html_escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string grid_markup(const ReportTable& table) {
    std::string out =
        "<table cellspacing=\"0\" rules=\"all\" border=\"1\" "
        "id=\"ctl00_ContentPlaceHolder1_GridView1\" style=\"border-collapse:collapse;\">\r\n"
        "\t\t<tr>\r\n";
    for (const auto& h : table.header) {
        out += "\t\t\t<th scope=\"col\">" + html_escape(h) + "</th>";
    }
    out += "\r\n\t\t</tr>";
    for (const auto& row : table.rows) {
        out += "<tr>\r\n";
        for (const auto& cell : row) {
            // Cell markup was escaped when the cell was built; escaping it here would show &nbsp;
            // and <br/> as literal text. Header titles are plain text and do need it.
            out += "\t\t\t<td>" + cell.html + "</td>";
        }
        out += "\r\n\t\t</tr>";
    }
    out += "\r\n\t</table>";
    return out;
}

// Wraps the same grid in a fragment that declares UTF-8, so that a program opening it can decode
// the Devanagari text.
std::string export_document(const ReportTable& table) {
    return "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\r\n"
           "<div>\r\n\t" +
           grid_markup(table) + "\r\n</div>";
}

}  // namespace portal_sim
