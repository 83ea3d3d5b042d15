/*
 * Reads and adds environment variables and tests for executable files through POSIX calls.
 */
#include "platform/environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

std::optional<std::string> get_env(const std::string& name) {
    // Copied at once, since a later change to the environment can invalidate the pointer. A
    // variable set to nothing gives an empty string, not nullopt.
    if (const char* value = std::getenv(name.c_str()); value != nullptr) {
        return std::string(value);
    }
    return std::nullopt;
}

bool set_env_if_absent(const std::string& name, const std::string& value) {
    return setenv(name.c_str(), value.c_str(), 0) == 0;
}

char path_list_separator() {
    return ':';
}

bool is_executable_file(const std::string& path) {
    struct stat info {};
    // Directories can carry execute permission too, hence the regular-file test.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

}  // namespace platform
