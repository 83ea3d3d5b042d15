#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace settings {

// What a settings file holds: its KEY=VALUE pairs in file order, and the
// numbers (from 1) of the lines that were neither pairs, blank nor comments.
struct ConfigEnv {
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<int> malformed_lines;
};

// Blank lines and lines starting with '#' are skipped; key and value are
// trimmed and one pair of matching quotes around the value is removed.
ConfigEnv parse_config_env(std::string_view text);

// Adds the keys of `path` to the process environment without overriding keys
// already present. A missing file changes nothing; an unreadable file and
// malformed lines are logged as warnings (by line number: a line may hold a secret).
void load_config_env(const std::filesystem::path& path);

// The value `key` will have once the file is loaded: the environment's, else the file's first
// entry of that key; nothing when neither has it. Reads quietly: load_config_env reports.
std::optional<std::string> config_env_value(const std::filesystem::path& path,
                                            const std::string& key);

}  // namespace settings
