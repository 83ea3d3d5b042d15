#pragma once

#include <string>
#include <string_view>

#include "harvest/reader/html_tokenizer.h"
#include "harvest/table/row_view.h"
#include "harvest/table/table_rows.h"

namespace harvest {

// Gathers the cell texts of an HTML table, row by row, from the tokenizer's events. A cell or
// row left open (its end tag omitted, as HTML allows) is closed by the next cell, row or the
// table's end. Cells are kept cleaned (LF, CR and tab made blanks, white space trimmed) and a
// row without a non-empty cell is not kept.
class ExcelHTMLParser : public TokenSink {
  public:
    ExcelHTMLParser() = default;
    // Hands each kept row to sink instead of keeping it, so only the open row is held.
    explicit ExcelHTMLParser(RowSink& sink) : sink_(&sink) {}

    // The kept rows. The row being read and its cell being read are at its end: a cell's text
    // goes straight to where it is kept.
    TableRows rows;
    bool in_cell = false;
    // The text of the last cell closed in an earlier row: an end tag with no cell open closes
    // a cell with the text of the last cell closed.
    std::string cell_data;

    void start_tag(std::string_view name, bool self_closing) override;
    void end_tag(std::string_view name) override;
    void text(std::string_view piece) override;

  private:
    void start_cell();
    void close_cell();
    void close_row();
    void close_stray_cell();

    RowSink* sink_ = nullptr;
    bool row_has_text_ = false;
};

}  // namespace harvest
