/*
 * Builds table rows from a stream of tag and text events. Text is collected in cell_data while a
 * cell is open; close_cell moves it into current_row, and close_row moves that into rows. A cell
 * must be closed before its row, or its text would miss the row.
 */
#include "harvest/excel_html_parser.h"

#include "harvest/white_space.h"

namespace harvest {

namespace {

// The comparison is with lower case letters only, so "TD" would not count as a cell.
bool is_cell(std::string_view name) {
    return name.size() == 2 && name[0] == 't' && (name[1] == 'd' || name[1] == 'h');
}

bool is_row(std::string_view name) {
    return name.size() == 2 && name[0] == 't' && name[1] == 'r';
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
        in_cell = true;
        cell_data.clear();
    }
    // A self-closing cell is opened and closed at once, which adds an empty cell and keeps later
    // cells in their columns.
    if (self_closing) {
        end_tag(name);
    }
}

void ExcelHTMLParser::end_tag(std::string_view name) {
    if (is_cell(name)) {
        close_cell();
    } else if (is_row(name) || name == "table") {
        if (in_cell) {
            close_cell();
        }
        close_row();
    }
}

void ExcelHTMLParser::text(std::string_view piece) {
    if (in_cell) {
        cell_data.append(piece);
    }
}

void ExcelHTMLParser::close_cell() {
    in_cell = false;
    // A fresh string of the trimmed size keeps the stored cells tight. LF, CR and tab are
    // white space themselves, so blanking them after the trim gives the same cell.
    std::string& cell = current_row.emplace_back(trim_white_space(cell_data));
    for (char& c : cell) {
        c = (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    }
    row_has_text_ = row_has_text_ || !cell.empty();
}

void ExcelHTMLParser::close_row() {
    if (current_row.empty()) {
        return;
    }
    // row_has_text_ is already false here, so only the cells need clearing.
    if (!row_has_text_) {
        current_row.clear();
        return;
    }
    row_has_text_ = false;
    last_row_size_ = current_row.size();
    rows.push_back(std::move(current_row));
    // A moved-from row has no promised content, so a new one is started, with room for as many
    // cells as the last.
    current_row = Row{};
    current_row.reserve(last_row_size_);
}

}  // namespace harvest
