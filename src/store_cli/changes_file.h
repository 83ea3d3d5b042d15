#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "store/record_store.h"

namespace store_cli {

// The change history as a changes file: the same columns, preamble and row ends as the one a
// harvest writes, oldest fetch first; only the header when there is none. Replaces `path` only
// once complete. Answers the number of changes written.
std::size_t write_changes_csv(const store::RecordStore& record,
                              const std::optional<std::string>& account,
                              std::optional<std::chrono::sys_seconds> since,
                              const std::filesystem::path& path);

}  // namespace store_cli
