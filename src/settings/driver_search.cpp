/*
 * Locates the ChromeDriver executable and reads the headless switch. The search goes from the
 * configured path through the folders around the program to PATH, and stops at the first hit.
 * Variables come through the lookup the caller passes in, not straight from the environment. The
 * folders around the program are only asked whether the path exists, while the PATH search wants
 * an executable file.
 */
#include "settings/driver_search.h"

#include <system_error>

#include "platform/ascii_case.h"
#include "platform/environment.h"
#include "platform/home_folder.h"
#include "platform/text_trim.h"
#include "settings/run_line.h"

namespace settings {
namespace fs = std::filesystem;

namespace {

// A path that cannot be examined counts as absent instead of throwing.
bool present(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

}  // namespace

fs::path program_folder_of(const std::string& argv0) {
    fs::path folder = fs::path(argv0).parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

std::optional<fs::path> find_on_path(const std::string& name, const std::string& path_value) {
    std::size_t start = 0;
    // Including the end lets a trailing separator, or an empty value, yield one last empty entry,
    // which means the current folder.
    while (start <= path_value.size()) {
        std::size_t end = path_value.find(platform::path_list_separator(), start);
        if (end == std::string::npos) {
            end = path_value.size();
        }
        // An empty entry stands for the current folder.
        const std::string folder = path_value.substr(start, end - start);
        const fs::path candidate = (folder.empty() ? fs::path(".") : fs::path(folder)) / name;
        if (platform::is_executable_file(candidate.string())) {
            std::error_code error;
            const fs::path absolute = fs::absolute(candidate, error);
            // If the absolute path cannot be formed, the candidate is kept as it was. Normalising
            // works on the text alone and resolves no symbolic links.
            return (error ? candidate : absolute).lexically_normal();
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::string find_chrome_driver(const fs::path& program_folder, const EnvLookup& env) {
    // Returned without checking that it exists, so a wrong setting is not covered up by another
    // driver.
    if (const auto configured = env("CHROME_DRIVER_PATH"); configured && !configured->empty()) {
        return *configured;
    }
    const std::string name = platform::driver_executable_name();
    std::error_code error;
    // For the folder /opt/app/bin this looks in /opt/app. Making the path absolute first lets ".."
    // be resolved even when the folder is just ".".
    const fs::path beside_parent =
        fs::absolute(program_folder / ".." / name, error).lexically_normal();
    if (!error && present(beside_parent)) {
        return beside_parent.string();
    }
    const fs::path in_folder = program_folder / name;
    if (present(in_folder)) {
        return in_folder.string();
    }
    if (const auto path_value = env("PATH")) {
        if (const auto found = find_on_path(name, *path_value)) {
            return found->string();
        }
    }
    return in_folder.string();
}

bool headless_from(const std::optional<std::string>& value) {
    // Only "true" counts here: "1", "yes" and "on" leave headless off, as does an unset value.
    return platform::ascii_lower(std::string(
               platform::trim(value.value_or("false"), platform::Spaces::ascii))) == "true";
}

}  // namespace settings
