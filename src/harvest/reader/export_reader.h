#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "harvest/reader/excel_html_parser.h"
#include "harvest/reader/html_tokenizer.h"
#include "harvest/reader/utf8_text.h"
#include "harvest/table/row_view.h"
#include "harvest/table/table_result.h"

namespace harvest {

// Reads an exported report (an HTML table) piece by piece, so only the rows and a small
// window of the text are held in memory; with a sink, not even the rows.
class ExportReader {
  public:
    ExportReader() : tokenizer_(parser_) {}
    // Hands each kept row to sink as soon as it is read, the header row first.
    explicit ExportReader(RowSink& sink) : parser_(sink), tokenizer_(parser_) {}
    ExportReader(const ExportReader&) = delete;
    ExportReader& operator=(const ExportReader&) = delete;

    void feed(std::string_view bytes);
    // The header row and data rows, or the empty result (always, with a sink).
    TableResult finish();

  private:
    ExcelHTMLParser parser_;
    HtmlTokenizer tokenizer_;
    Utf8TextDecoder decoder_;
    std::string text_;  // decoded text the tokenizer has not consumed yet
    std::size_t next_feed_size_ = 0;
};

// Throws std::runtime_error when the file cannot be opened or read.
TableResult read_export_file(const std::filesystem::path& path);
// Hands the file's kept rows to sink, the header row first; throws as above.
void read_export_file(const std::filesystem::path& path, RowSink& sink);

TableResult read_export_bytes(std::string_view bytes);

}  // namespace harvest
