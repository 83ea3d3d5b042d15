#include "harvest/excel_html_parser.h"

#include "harvest/white_space.h"

namespace harvest {

namespace {

bool is_cell(std::string_view name) {
    return name == "td" || name == "th";
}

}  // namespace

void ExcelHTMLParser::start_tag(std::string_view name, bool self_closing) {
    if (name == "tr") {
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
    if (self_closing) {
        end_tag(name);
    }
}

void ExcelHTMLParser::end_tag(std::string_view name) {
    if (is_cell(name)) {
        close_cell();
    } else if (name == "tr" || name == "table") {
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
    // A fresh string of the trimmed size keeps the stored cells tight.
    current_row.emplace_back(trim_white_space(cell_data));
}

void ExcelHTMLParser::close_row() {
    if (current_row.empty()) {
        return;
    }
    last_row_size_ = current_row.size();
    rows.push_back(std::move(current_row));
    current_row = Row{};
    current_row.reserve(last_row_size_);
}

}  // namespace harvest
