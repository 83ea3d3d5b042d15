#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace books {

// A header as compared: ASCII letters in lower case and digits, without blanks or punctuation
// ("GSTIN/UIN" → "gstinuin", "Voucher No." → "voucherno"). Other bytes are kept.
std::string normalise_header(std::string_view header);

// The column whose header is one of `names`, the earlier name winning, then the leftmost
// column; headers and names are compared normalised.
std::optional<std::size_t> find_column(std::span<const std::string> headers,
                                       std::span<const std::string_view> names);

// "doc=Voucher No.,date=Date": a key and a column header per comma-separated item; blanks
// around them are dropped. Throws std::invalid_argument for an item without "=", an empty key
// or header, a repeated key, or a key not in `keys`.
using ColumnMap = std::map<std::string, std::string, std::less<>>;
ColumnMap parse_column_map(std::string_view text, std::span<const std::string_view> keys);

// The same for a setting or an option: its errors start with `name` ("BOOKS_MAP: ...").
ColumnMap parse_named_column_map(std::string_view name, std::string_view text,
                                 std::span<const std::string_view> keys);

}  // namespace books
