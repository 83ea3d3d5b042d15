#pragma once

#include <cstddef>
#include <filesystem>

#include "books/register_rows.h"

namespace books {

// Streams a CSV register's rows to `sink`: an optional UTF-8 byte-order mark, an optional
// "sep=X" first line naming the delimiter, else a delimiter found among comma, semicolon and
// tab; cells quoted the RFC 4180 way (a doubled quote inside, line breaks kept). Throws
// RegisterError for a quoted cell that never ends or a file that cannot be read.
void read_csv_rows(const std::filesystem::path& file, const RowSink& sink);

// Line breaks in the file: an upper bound on its rows, to size what is kept of them.
std::size_t count_csv_lines(const std::filesystem::path& file);

}  // namespace books
