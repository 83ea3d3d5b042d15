#pragma once

#include <filesystem>
#include <vector>

#include "books/document.h"
#include "books/register_options.h"

namespace books {

// The documents of a books register, CSV or xlsx, or of a GST return in JSON (see
// return_json.h), told apart by content, in file order. A register's header row is the first
// of its first 20 non-blank rows that names a document-number and a date column; blank rows,
// and rows with neither a number nor a date (totals), are skipped. Every failure is a
// RegisterError naming the file, the line, cell or place, and what was expected there.
std::vector<Document> read_register(const std::filesystem::path& file,
                                    const RegisterOptions& options = {});

// The documents of several files one after the other, each with its file's index in
// `source_file`: the months of a quarter, say.
std::vector<Document> read_registers(const std::vector<std::filesystem::path>& files,
                                     const RegisterOptions& options = {});

}  // namespace books
