#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace store_cli {

// The one place that chooses which record the command reads: the --db path when given,
// otherwise the record in the data folder, ~/Orvane/ewaybill.db.
std::filesystem::path record_location(const std::optional<std::string>& db_option);

}  // namespace store_cli
