#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "books/document.h"
#include "books/document_date.h"
#include "books/register_header.h"

namespace books {

// Turns a register's rows, as read, into documents: finds the header, skips blank rows and
// totals, and refuses, with its place, every cell that does not read.
class RegisterBuilder {
  public:
    // `serials`: how the register's date cells count, for a workbook; a CSV register has none,
    // and a plain number in its date column is refused.
    RegisterBuilder(const std::filesystem::path& file, RegisterKind kind,
                    const RegisterOptions& options, std::optional<DateSystem> serials);

    // An upper bound on the rows to come, to size what is kept of them.
    void reserve(std::size_t rows);
    void row(const RegisterRow& row);
    std::vector<Document> finish();

  private:
    void add_document(const RegisterRow& row);
    void check_width(const RegisterRow& row) const;
    std::string_view cell(const RegisterRow& row, RegisterField field) const;
    std::chrono::year_month_day date(const RegisterRow& row) const;
    std::int64_t amount(const RegisterRow& row, RegisterField field) const;

    const std::filesystem::path& file_;
    RegisterKind kind_;
    std::optional<DateSystem> serials_;
    RegisterHeader header_;
    std::size_t non_blank_ = 0;
    std::vector<Document> documents_;
};

}  // namespace books
