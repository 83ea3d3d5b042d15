#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/excel_html_parser.h"
#include "harvest/html_tokenizer.h"
#include "harvest/table_result.h"
#include "harvest/utf8_text.h"

namespace harvest {

// Reads an exported report (an HTML table) piece by piece, so only the rows and a small
// window of the text are held in memory.
class ExportReader {
  public:
    ExportReader() : tokenizer_(parser_) {}
    ExportReader(const ExportReader&) = delete;
    ExportReader& operator=(const ExportReader&) = delete;

    void feed(std::string_view bytes);
    // The header row and data rows, or the empty result.
    TableResult finish();

  private:
    ExcelHTMLParser parser_;
    HtmlTokenizer tokenizer_;
    Utf8TextDecoder decoder_;
    std::string text_;  // decoded text the tokenizer has not consumed yet
    std::size_t next_feed_size_ = 0;
};

// Cleans every cell (LF, CR and tab to blanks, white space trimmed), drops rows without a
// non-empty cell, and takes the first remaining row as the header.
TableResult clean_and_split(std::vector<Row> rows);

// Throws std::runtime_error when the file cannot be opened or read.
TableResult read_export_file(const std::filesystem::path& path);

TableResult read_export_bytes(std::string_view bytes);

}  // namespace harvest
