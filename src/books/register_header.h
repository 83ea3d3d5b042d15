#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "books/register_error.h"
#include "books/register_kind.h"
#include "books/register_options.h"
#include "books/register_rows.h"

namespace books {

// Finds a register's header row among its first rows, and names the places of its cells.
class RegisterHeader {
  public:
    // The header is looked for among this many non-blank rows.
    static constexpr std::size_t kSearchRows = 20;

    RegisterHeader(const std::filesystem::path& file, RegisterKind kind,
                   const RegisterOptions& options);

    // Takes the `non_blank`th non-blank row: true when it is the header row, which names a
    // document-number and a date column. Throws RegisterError when it names those but lacks
    // another field, or when it is the last row searched.
    bool take(const RegisterRow& row, std::size_t non_blank);
    bool found() const { return found_; }
    RegisterError no_header_row() const;

    std::size_t column(RegisterField field) const { return columns_[field]; }
    std::string_view label(RegisterField field) const;
    std::size_t line() const { return line_; }
    // Up to the last header that is not blank.
    std::size_t width() const { return width_; }

    // "line 7, column "Date"" or "cell B7".
    std::string cell_place(const RegisterRow& row, std::size_t column) const;
    std::string row_place(std::size_t number) const;

  private:
    std::optional<std::size_t> column_of(const FieldNames& field, const RegisterRow& row) const;
    std::string expected_names(const FieldNames& field) const;

    const std::filesystem::path& file_;
    RegisterKind kind_;
    const RegisterOptions& options_;
    const std::array<FieldNames, 5>& fields_;
    bool found_ = false;
    std::array<std::size_t, 5> columns_{};
    std::vector<std::string> headers_;
    std::size_t line_ = 0;
    std::size_t width_ = 0;
    std::vector<std::string> fullest_row_;
    std::size_t fullest_filled_ = 0;
};

// The row's cells up to the last one that is not blank.
std::size_t filled_width(const std::vector<std::string>& cells);

}  // namespace books
