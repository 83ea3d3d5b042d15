#pragma once

#include <filesystem>
#include <string>

namespace platform {

// The user's home folder: $HOME, else the password database entry.
std::filesystem::path home_folder();

// File name of the ChromeDriver executable on this system.
std::string driver_executable_name();

// True when the process runs as the superuser (Chromium then needs --no-sandbox).
bool running_as_root();

}  // namespace platform
