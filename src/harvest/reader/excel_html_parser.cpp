#include "harvest/reader/excel_html_parser.h"
#include "platform/text_trim.h"

#include <cstdint>
#include <cstring>

namespace harvest {

namespace {

bool is_cell(std::string_view name) {
    return name.size() == 2 && name[0] == 't' && (name[1] == 'd' || name[1] == 'h');
}

bool is_row(std::string_view name) {
    return name.size() == 2 && name[0] == 't' && name[1] == 'r';
}

// A character that is neither white space nor the start of a multi-byte one.
bool visible_ascii(char c) {
    return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F;
}

void blank(char& c) {
    if (c == '\n' || c == '\r' || c == '\t') {
        c = ' ';
    }
}

// Turns LF, CR and tab into blanks. Few cells hold any byte below 0x20, so eight bytes are
// tested at a time.
void blank_line_breaks(std::span<char> text) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        if (((word - ones * 0x20) & ~word & highs) != 0) {
            for (std::size_t k = i; k < i + 8; ++k) {
                blank(text[k]);
            }
        }
    }
    for (; i < text.size(); ++i) {
        blank(text[i]);
    }
}

}  // namespace

void ExcelHTMLParser::start_tag(std::string_view name, bool self_closing) {
    if (is_row(name)) {
        if (in_cell) {
            close_cell();
        }
        close_row();
    } else if (is_cell(name)) {
        if (in_cell) {
            close_cell();
        }
        start_cell();
    }
    if (self_closing) {
        end_tag(name);
    }
}

void ExcelHTMLParser::end_tag(std::string_view name) {
    if (is_cell(name)) {
        if (in_cell) {
            close_cell();
        } else {
            close_stray_cell();
        }
    } else if (is_row(name) || name == "table") {
        if (in_cell) {
            close_cell();
        }
        close_row();
    }
}

void ExcelHTMLParser::text(std::string_view piece) {
    if (in_cell) {
        rows.append_to_cell(piece);
    }
}

void ExcelHTMLParser::start_cell() {
    in_cell = true;
    rows.start_cell();
}

void ExcelHTMLParser::close_cell() {
    in_cell = false;
    const std::span<char> cell = rows.open_cell();
    const std::string_view all(cell.data(), cell.size());
    // Most cells start and end with a visible ASCII character and need no trimming.
    const bool trimmed = all.empty() || (visible_ascii(all.front()) && visible_ascii(all.back()));
    const std::string_view kept = trimmed ? all : platform::trim(all, platform::Spaces::unicode);
    const std::size_t from = static_cast<std::size_t>(kept.data() - all.data());
    // LF, CR and tab are white space themselves, so blanking them after the trim gives the
    // same cell.
    blank_line_breaks(cell.subspan(from, kept.size()));
    rows.end_cell(from, kept.size());
    row_has_text_ = row_has_text_ || !kept.empty();
}

void ExcelHTMLParser::close_stray_cell() {
    // Rare: the text is copied out first, as the storage may move while it grows.
    const std::string last =
        rows.open_row_size() > 0 ? std::string(rows.last_open_row_cell()) : cell_data;
    rows.start_cell();
    rows.append_to_cell(last);
    rows.end_cell(0, last.size());
    row_has_text_ = row_has_text_ || !last.empty();
}

void ExcelHTMLParser::close_row() {
    if (rows.open_row_size() == 0) {
        return;
    }
    cell_data = rows.last_open_row_cell();
    if (!row_has_text_) {
        rows.drop_open_row();
        return;
    }
    row_has_text_ = false;
    rows.end_row();
    if (sink_) {
        sink_->row(rows.front());
        rows.clear();
    }
}

}  // namespace harvest
