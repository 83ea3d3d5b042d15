#pragma once

#include <optional>
#include <string>

namespace settings {

// Why `username` cannot name a folder on both Linux and Windows, or nothing when it can.
// Each account of a run file with several accounts writes into a folder of that name.
std::optional<std::string> account_folder_problem(const std::string& username);

}  // namespace settings
