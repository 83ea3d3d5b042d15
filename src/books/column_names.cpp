/*
 * Finds register columns by header and reads the user's own key-to-column settings. Headers and
 * candidate names go through the same normalise_header, so case, blanks and ASCII punctuation make
 * no difference to a match. The column map is parsed strictly: the first bad item throws, with the
 * allowed keys in the message where they help, and parse_named_column_map puts the setting's name
 * in front.
 */
#include "books/column_names.h"

#include <stdexcept>

#include "platform/ascii_case.h"
#include "platform/text_trim.h"

namespace books {

namespace {

// Expects a letter already in lower case: a capital would count as punctuation and be dropped.
// Bytes from 0x80 up are kept, so UTF-8 letters survive whole.
bool is_punctuation_or_blank(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x80 && !(c >= 'a' && c <= 'z') && !(c >= '0' && c <= '9');
}

std::string joined(std::span<const std::string_view> keys) {
    std::string text;
    for (auto key : keys) {
        text += (text.empty() ? "" : ", ") + std::string(key);
    }
    return text;
}

}  // namespace

std::string normalise_header(std::string_view header) {
    std::string normal;
    for (char c : platform::trim(header, platform::Spaces::blanks)) {
        c = platform::ascii_lower(c);
        if (!is_punctuation_or_blank(c)) {
            normal += c;
        }
    }
    // A no-break space is punctuation here too.
    for (std::size_t at; (at = normal.find("\u00A0")) != std::string::npos;) {
        // U+00A0 takes two bytes in UTF-8, which the byte-wise test above lets through.
        normal.erase(at, 2);
    }
    return normal;
}

std::optional<std::size_t> find_column(std::span<const std::string> headers,
                                       std::span<const std::string_view> names) {
    std::vector<std::string> normal;
    normal.reserve(headers.size());
    for (const auto& h : headers) {
        normal.push_back(normalise_header(h));
    }
    // Names form the outer loop, so their order outranks the column order: with names {"Bill No",
    // "Date"} and headers {"Date", "Bill No."}, the result is 1.
    for (auto name : names) {
        const std::string wanted = normalise_header(name);
        for (std::size_t i = 0; i < normal.size(); ++i) {
            // A name made only of punctuation normalises to nothing and must not match a blank
            // header.
            if (!wanted.empty() && normal[i] == wanted) {
                return i;
            }
        }
    }
    return std::nullopt;
}

ColumnMap parse_column_map(std::string_view text, std::span<const std::string_view> keys) {
    ColumnMap map;
    // A blank remainder ends the loop, so "doc=No," is accepted, but "doc=No,,date=Date" throws at
    // its empty middle item.
    while (!platform::trim(text, platform::Spaces::blanks).empty()) {
        const auto comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        // The first "=" splits the item, so a column header may contain another one, though never
        // a comma.
        const auto equals = item.find('=');
        if (equals == std::string_view::npos) {
            throw std::invalid_argument("\"" + std::string(item) +
                                        "\" is not KEY=COLUMN; the keys are " + joined(keys));
        }
        // Only the given key is lowered, so the entries of `keys` must be in lower case to match.
        const std::string key =
            platform::ascii_lower(platform::trim(item.substr(0, equals), platform::Spaces::blanks));
        const std::string column(platform::trim(item.substr(equals + 1), platform::Spaces::blanks));
        bool known = false;
        for (auto k : keys) {
            known = known || k == key;
        }
        if (!known) {
            throw std::invalid_argument("\"" + key + "\" is not a column key; the keys are " +
                                        joined(keys));
        }
        if (column.empty()) {
            throw std::invalid_argument("\"" + key + "=\" names no column");
        }
        // emplace leaves an existing entry alone and reports false, which exposes the repeated
        // key.
        if (!map.emplace(key, column).second) {
            throw std::invalid_argument("\"" + key + "\" is given twice");
        }
    }
    return map;
}

ColumnMap parse_named_column_map(std::string_view name, std::string_view text,
                                 std::span<const std::string_view> keys) {
    try {
        return parse_column_map(text, keys);
    } catch (const std::invalid_argument& error) {
        throw std::invalid_argument(std::string(name) + ": " + error.what());
    }
}

}  // namespace books
