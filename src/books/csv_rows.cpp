/*
 * Streams a CSV file to the caller's sink row by row, reading it in chunks. The first chunk
 * settles the format: a byte order mark is skipped, then a "sep=" line names the delimiter or
 * detect_delimiter picks one from the opening lines. CsvParser then takes that chunk and the later
 * ones in order, keeping its state between them, so a cell or a pair of quotes may straddle two
 * chunks. Its finish() must come last, to hand over a final row without a newline and to report an
 * unclosed quote. Failures are thrown as RegisterError, possibly after the sink has already
 * received rows.
 */
#include "books/csv_rows.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "books/register_error.h"
#include "platform/ascii_case.h"

namespace books {

namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kLinesForDelimiter = 20;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct FileCloser {
    // unique_ptr skips its deleter for a null pointer, so a failed fopen never reaches fclose.
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File open_file(const std::filesystem::path& file) {
    File f(std::fopen(file.c_str(), "rb"));
    if (!f) {
        throw RegisterError(file, "the file cannot be opened");
    }
    return f;
}

// The candidate that splits the most of the first lines into the same number of cells (the
// most cells when as many lines agree); commas when nothing splits. Counting agreeing lines
// keeps unquoted grouping commas in amounts from outvoting a semicolon delimiter.
char detect_delimiter(std::string_view text) {
    static constexpr std::array<char, 3> candidates = {',', ';', '\t'};
    // One entry per line, counting each candidate outside quotes, in the order of `candidates`.
    std::vector<std::array<std::size_t, 3>> lines(1);
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            // A doubled quote flips this twice and so leaves the state as it was.
            quoted = !quoted;
        } else if (!quoted && c == '\n') {
            if (lines.size() == kLinesForDelimiter) {
                break;
            }
            lines.emplace_back();
        } else if (!quoted) {
            for (std::size_t i = 0; i < 3; ++i) {
                lines.back()[i] += c == candidates[i] ? 1 : 0;
            }
        }
    }
    char best = ',';
    std::pair<std::size_t, std::size_t> best_score{0, 0};  // agreeing lines, then cells
    for (std::size_t i = 0; i < 3; ++i) {
        for (const auto& line : lines) {
            const std::size_t count = line[i];
            if (count == 0) {
                continue;
            }
            const auto agreeing = static_cast<std::size_t>(std::count_if(
                lines.begin(), lines.end(), [&](const auto& other) { return other[i] == count; }));
            // Pairs compare by agreeing lines first. Three lines with two semicolons each and 0, 1
            // and 2 commas score (3, 2) for the semicolon and (1, 2) for the comma, so the
            // semicolon wins. On a full tie the earlier candidate stays, as the comparison is
            // strict.
            if (std::pair(agreeing, count) > best_score) {
                best_score = {agreeing, count};
                best = candidates[i];
            }
        }
    }
    return best;
}

// "sep=X" alone on the first line, as Excel writes and reads it.
std::optional<char> sep_line_delimiter(std::string_view text, std::size_t& line_length) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    if (line.size() != 5 || platform::ascii_lower(line.substr(0, 4)) != "sep=") {
        return std::nullopt;
    }
    line_length = end == std::string_view::npos ? text.size() : end + 1;
    return line[4];
}

class CsvParser {
  public:
    CsvParser(char delimiter, std::size_t first_line, const RowSink& sink)
        : delimiter_(delimiter), line_(first_line), sink_(sink) {
        row_.number = first_line;
    }

    void feed(std::string_view bytes) {
        for (char c : bytes) {
            step(c);
        }
    }

    // The line of a quoted cell left open at the end of the file, else 0.
    std::size_t finish() {
        // A quote as the very last byte has no successor to pair with, so it closed the cell.
        if (quote_pending_) {
            quoted_ = false;
            quote_pending_ = false;
        }
        if (quoted_) {
            return row_.number;
        }
        // After a trailing newline both are empty, so no extra row is made.
        if (!cell_.empty() || !row_.cells.empty()) {
            end_row();
        }
        return 0;
    }

  private:
    void step(char c) {
        // The character after a quote decides its meaning: "a""b" in quotes gives a"b, while any
        // other character ends the quoting and is then handled below as ordinary text, delimiter
        // or line end.
        if (quote_pending_) {
            quote_pending_ = false;
            if (c == '"') {
                cell_ += '"';
                return;
            }
            quoted_ = false;
        }
        if (quoted_) {
            if (c == '"') {
                quote_pending_ = true;
                return;
            }
            if (c == '\n') {
                ++line_;
            }
            cell_ += c;
            return;
        }
        if (c == delimiter_) {
            end_cell();
        } else if (c == '\n') {
            end_row();
            ++line_;
            row_.number = line_;
        } else if (c == '\r') {
            // Dropped outside quotes: CR LF ends a line like LF.
        } else if (c == '"' && cell_.empty() && !cell_started_) {
            // Quoting opens only at the start of a cell; in 5" pipe the quote is kept as text.
            quoted_ = true;
            cell_started_ = true;
        } else {
            cell_ += c;
        }
    }

    void end_cell() {
        row_.cells.push_back(std::move(cell_));
        // A moved-from string has no guaranteed content, so it is cleared before reuse.
        cell_.clear();
        cell_started_ = false;
    }

    // An empty line still reaches the sink, as a row with one empty cell.
    void end_row() {
        end_cell();
        sink_(row_);
        // The row object is reused, so a sink must take what it needs before it returns.
        row_.cells.clear();
    }

    char delimiter_;
    std::size_t line_;
    // Held by reference: the sink must outlive the parser.
    const RowSink& sink_;
    RegisterRow row_;
    std::string cell_;
    bool quoted_ = false;
    bool quote_pending_ = false;  // a quote inside quotes: the end, or the first of two
    bool cell_started_ = false;
};

}  // namespace

void read_csv_rows(const std::filesystem::path& file, const RowSink& sink) {
    File f = open_file(file);
    auto buffer = std::make_unique<char[]>(kChunk);
    std::size_t got = std::fread(buffer.get(), 1, kChunk, f.get());
    std::string_view first(buffer.get(), got);
    if (first.starts_with(kByteOrderMark)) {
        first.remove_prefix(kByteOrderMark.size());
    }
    std::size_t first_line = 1;
    std::size_t sep_length = 0;
    char delimiter = ',';
    if (const auto named = sep_line_delimiter(first, sep_length)) {
        delimiter = *named;
        first.remove_prefix(sep_length);
        first_line = 2;
    } else {
        delimiter = detect_delimiter(first);
    }
    CsvParser parser(delimiter, first_line, sink);
    // `first` points into the buffer, so it must be parsed before the next fread overwrites it.
    parser.feed(first);
    while ((got = std::fread(buffer.get(), 1, kChunk, f.get())) > 0) {
        parser.feed(std::string_view(buffer.get(), got));
    }
    // fread returns 0 at the end and on failure alike. Asking before finish() keeps a failed read
    // from being reported as an unclosed quote.
    if (std::ferror(f.get())) {
        throw RegisterError(file, "the file cannot be read");
    }
    // Line numbers start at 1, which leaves 0 free to mean that nothing is open.
    if (const std::size_t open_line = parser.finish()) {
        throw RegisterError(file, "line " + std::to_string(open_line),
                            "a quoted cell that is never closed by a double quote");
    }
}

std::size_t count_csv_lines(const std::filesystem::path& file) {
    File f = open_file(file);
    auto buffer = std::make_unique<char[]>(kChunk);
    // Counts newlines plus one, including those inside quotes: "a\nb\n" gives 3 and an empty file
    // 1. The number of rows is never higher.
    std::size_t lines = 1;
    std::size_t got = 0;
    while ((got = std::fread(buffer.get(), 1, kChunk, f.get())) > 0) {
        lines += static_cast<std::size_t>(std::count(buffer.get(), buffer.get() + got, '\n'));
    }
    return lines;
}

}  // namespace books
