#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "books/register_rows.h"
#include "books/shared_strings.h"
#include "books/zip_xml.h"

namespace books {

// Streams the rows of one worksheet part to a sink. Cells go to the column their reference
// names; shared and inline strings as their text, booleans as TRUE or FALSE, numbers (dates
// too, as serials) as written. Rows and columns beyond Excel's (1,048,576 and 16,384), and a
// shared string the workbook does not hold, are each a RegisterError with their place.
class SheetRows {
  public:
    static constexpr std::size_t kMostRows = 1048576;
    static constexpr std::size_t kMostColumns = 16384;  // XFD

    SheetRows(const ZipArchive& zip, const SharedStrings& strings, const RowSink& sink)
        : zip_(zip), strings_(strings), sink_(sink) {}

    // `rows_hint` hears the sheet's own count of its rows first, when it gives one.
    void read(const std::string& member, const std::function<void(std::size_t)>& rows_hint);

  private:
    void start_row(std::string_view r);
    void end_row();
    void start_cell(std::string_view r, std::string type);
    void end_cell();
    std::string cell_text();

    const ZipArchive& zip_;
    const SharedStrings& strings_;
    const RowSink& sink_;
    RegisterRow row_;
    std::size_t rows_seen_ = 0;
    std::size_t column_ = 0;
    std::string type_;
    std::string value_;
    bool in_value_ = false;
    int phonetic_ = 0;
};

}  // namespace books
