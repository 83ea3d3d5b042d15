/*
 * Answers questions that depend on the system: the home folder, the driver's file name and
 * superuser rights.
 */
#include "platform/home_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

std::filesystem::path home_folder() {
    // An empty HOME counts as not set; without a usable database entry either, the current folder
    // is the last resort.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return std::filesystem::current_path();
}

std::string driver_executable_name() {
    return "chromedriver";
}

bool running_as_root() {
    return geteuid() == 0;
}

}  // namespace platform
