#pragma once

#include <filesystem>

namespace bench {

// Writes an export like the portal's: a title row, a header row and `rows` data rows of 12
// cells, some with character references and nested tags. 200,000 rows make about 71 MB.
void write_sample_export(const std::filesystem::path& path, int rows);

}  // namespace bench
