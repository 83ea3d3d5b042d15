#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "harvest/html_tokenizer.h"
#include "harvest/table_result.h"

namespace harvest {

// Gathers the cell texts of an HTML table, row by row, from the tokenizer's events. A cell or
// row left open (its end tag omitted, as HTML allows) is closed by the next cell, row or the
// table's end. Cells are kept cleaned (LF, CR and tab made blanks, white space trimmed) and a
// row without a non-empty cell is not kept.
class ExcelHTMLParser : public TokenSink {
  public:
    std::vector<Row> rows;
    Row current_row;
    bool in_cell = false;
    std::string cell_data;

    void start_tag(std::string_view name, bool self_closing) override;
    void end_tag(std::string_view name) override;
    void text(std::string_view piece) override;

  private:
    void close_cell();
    void close_row();

    std::size_t last_row_size_ = 0;
    bool row_has_text_ = false;
};

}  // namespace harvest
