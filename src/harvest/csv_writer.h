#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "harvest/table_result.h"

namespace harvest {

// UTF-8 byte-order mark, "sep=," and LF, then the header (when there is one) and the rows,
// each ended by CR LF. A cell is quoted only when it holds a comma, a double quote, CR or LF.
void write_csv(std::ostream& out, const Row& header, const std::vector<Row>& rows);

// "ewaybill_{direction}.csv"
std::string csv_file_name(const std::string& direction);

// Writes a temporary file beside the target and renames it over the target, so an existing
// file stays whole when writing fails. Throws std::runtime_error on failure.
void write_csv_file(const std::filesystem::path& path, const Row& header,
                    const std::vector<Row>& rows);

}  // namespace harvest
