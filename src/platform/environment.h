#pragma once

#include <optional>
#include <string>

namespace platform {

// The value of an environment variable, or nothing when it is not set.
std::optional<std::string> get_env(const std::string& name);

// Adds a variable unless one of that name is already present. False when the
// system refused the name (for example one holding '=').
bool set_env_if_absent(const std::string& name, const std::string& value);

// Separator of the folders in PATH.
char path_list_separator();

// True for a regular file that the current user may execute.
bool is_executable_file(const std::string& path);

}  // namespace platform
