#pragma once

#include <memory>
#include <string_view>

#include <spdlog/common.h>
#include <spdlog/formatter.h>

namespace settings {

// "[2024-03-01 09:15:02,042] [WARNING] - message", in local time.
std::unique_ptr<spdlog::formatter> make_log_formatter();

// The level names of the log records: DEBUG, INFO, WARNING, ERROR, CRITICAL.
std::string_view log_level_name(spdlog::level::level_enum level);

// Makes the process's default logger write to standard error in the record
// format, threshold INFO, flushing every record. Safe to call more than once.
void setup_logging();

}  // namespace settings
