#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace settings {

using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The folder part of the path the program was started by; "." for a bare name.
std::filesystem::path program_folder_of(const std::string& argv0);

// The first executable `name` in the folders of a PATH value, made absolute.
std::optional<std::filesystem::path> find_on_path(const std::string& name,
                                                  const std::string& path_value);

// CHROME_DRIVER_PATH when set and not empty; else the driver beside the program
// folder's parent, then in the program folder, then on PATH; else the program
// folder's driver path unchanged, so a wrong path shows when the driver starts.
std::string find_chrome_driver(const std::filesystem::path& program_folder, const EnvLookup& env);

// DEBUG_HEADLESS trimmed and lower-cased equals "true".
bool headless_from(const std::optional<std::string>& value);

}  // namespace settings
