#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "books/column_names.h"
#include "reconcile/document.h"

namespace books {

// The keys of `RegisterOptions::map` and of "--map".
inline constexpr std::array<std::string_view, 5> kRegisterColumnKeys = {"doc", "date", "gstin",
                                                                        "taxable", "total"};

struct RegisterOptions {
    std::string sheet;  // xlsx: the sheet's name; empty for the first sheet
    ColumnMap map;      // a key of kRegisterColumnKeys → the header of its column
};

// The documents of a books register, CSV or xlsx (told apart by content), in file order. The
// header row is the first of the first 20 non-blank rows that names a document-number and a
// date column; blank rows, and rows with neither a number nor a date (totals), are skipped.
// Every failure is a RegisterError naming the file, the line or cell, and what was expected.
std::vector<reconcile::Document> read_register(const std::filesystem::path& file,
                                               const RegisterOptions& options = {});

}  // namespace books
