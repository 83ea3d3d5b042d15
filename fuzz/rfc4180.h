#pragma once

// A small RFC 4180 reader for the fuzz targets, to read the CSV writer's output back.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

using Cells = std::vector<std::string>;
using Table = std::vector<Cells>;

// Strict reading takes only what the writer may write: each row ends in CR LF, and a field is
// plain (no comma, double quote, CR or LF) or quoted, with each double quote inside written
// twice; it answers nothing for anything else. Lenient reading takes any bytes: an unclosed
// quote runs to the end, text after a closing quote, stray quotes and lone CR or LF are kept
// as text, and the last row may lack its CR LF.
inline std::optional<Table> read_csv(std::string_view in, bool strict) {
    const std::size_t n = in.size();
    auto at_row_end = [&](std::size_t k) {
        return k + 1 < n && in[k] == '\r' && in[k + 1] == '\n';
    };
    Table table;
    std::size_t i = 0;
    while (i < n) {
        Cells row;
        while (true) {
            std::string field;
            bool quoted = false;
            if (i < n && in[i] == '"') {
                quoted = true;
                bool closed = false;
                for (++i; i < n; ++i) {
                    if (in[i] != '"') {
                        field.push_back(in[i]);
                    } else if (i + 1 < n && in[i + 1] == '"') {
                        field.push_back('"');
                        ++i;
                    } else {
                        closed = true;
                        ++i;
                        break;
                    }
                }
                if (strict && !closed) {
                    return std::nullopt;
                }
            }
            for (; i < n && in[i] != ',' && !at_row_end(i); ++i) {
                const char c = in[i];
                if (strict && (quoted || c == '"' || c == '\r' || c == '\n')) {
                    return std::nullopt;
                }
                field.push_back(c);
            }
            row.push_back(std::move(field));
            if (i < n && in[i] == ',') {
                ++i;
                continue;
            }
            break;
        }
        if (at_row_end(i)) {
            i += 2;
        } else if (strict) {
            return std::nullopt;
        }
        table.push_back(std::move(row));
    }
    return table;
}

}  // namespace fuzz
