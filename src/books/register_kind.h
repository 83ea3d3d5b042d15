#pragma once

#include <filesystem>

namespace books {

enum class RegisterKind { csv, xlsx, json };

// What a register is by its first bytes, whatever its name ends in: a zip is taken for xlsx,
// text that opens with "{" (after a byte-order mark and blanks) for a return's JSON, other
// text for CSV. Throws RegisterError for an empty file, an Excel 97-2003 workbook, UTF-16 text
// and anything else that is not text.
RegisterKind register_kind(const std::filesystem::path& file);

}  // namespace books
