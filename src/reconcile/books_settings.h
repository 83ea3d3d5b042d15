#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "books/column_names.h"
#include "reconcile/books_reconciliation.h"

namespace reconcile {

// The BOOKS_* settings: which families have books, and how they are read and matched.
struct BooksSettings {
    std::map<std::string, BooksOptions, std::less<>> families;  // outward, inward, others
    books::ColumnMap ewb_map;  // BOOKS_EWB_MAP: the report's columns
};

// A setting's value by its key; nothing when it is not set.
using SettingLookup = std::function<std::optional<std::string>(const std::string& key)>;

// Reads BOOKS_OUTWARD, BOOKS_INWARD and BOOKS_OTHERS (each one file or several separated by
// ";", a relative path taken from `data_folder`); BOOKS_{FAMILY}_MAP and BOOKS_{FAMILY}_SHEET,
// BOOKS_MAP and BOOKS_SHEET for the families without their own; BOOKS_TOLERANCE,
// BOOKS_MARGIN_DAYS (0 to 31) and BOOKS_DATE_WINDOW_DAYS (0 to 60); and BOOKS_EWB_MAP. Outward
// bills are matched with a sales side, inward and others with a purchase side. An empty value
// is the default. Throws std::invalid_argument whose text starts with the key.
BooksSettings read_books_settings(const SettingLookup& setting,
                                  const std::filesystem::path& data_folder);

// "{account}" in each books file's path replaced by `account`: each account's own books.
BooksOptions for_account(BooksOptions options, const std::string& account);

// "a.csv; b.csv": the files, blanks around each dropped, empty ones skipped.
std::vector<std::filesystem::path> split_books_files(std::string_view text);

// A whole number of days from `least` to `most`, for a setting or an option named `name`;
// throws std::invalid_argument starting with the name.
int parse_days(std::string_view name, std::string_view text, int least, int most);

}  // namespace reconcile
