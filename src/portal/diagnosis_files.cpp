/*
 * Names the files of a saved page and deletes old ones. A stem is built from the local time and
 * the step, and pruning recognises files by a pattern of the same shape, so the two must change
 * together. Choosing a stem only looks at the folder and reserves nothing.
 */
#include "portal/diagnosis_files.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <regex>
#include <system_error>
#include <tuple>

namespace fs = std::filesystem;

namespace portal {

namespace {

// The step may hold only lower-case letters and digits: a file saved for a step like "log_in"
// would not match, and would be neither counted nor deleted.
bool saved_file_name(const std::string& name) {
    static const std::regex pattern(R"(\d{8}-\d{6}-[a-z0-9]+(-\d+)?\.(html|png))");
    return std::regex_match(name, pattern);
}

bool taken(const fs::path& stem) {
    std::error_code ignored;
    return fs::exists(fs::path(stem).concat(".html"), ignored) ||
           fs::exists(fs::path(stem).concat(".png"), ignored);
}

}  // namespace

fs::path diagnosis_file_stem(const fs::path& folder, std::chrono::system_clock::time_point when,
                             const std::string& step) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    const std::string base = fmt::format("{:%Y%m%d-%H%M%S}-{}", fmt::localtime(seconds), step);
    fs::path stem = folder / base;
    for (int n = 2; taken(stem); ++n) {
        stem = folder / fmt::format("{}-{}", base, n);
    }
    return stem;
}

std::vector<std::string> keep_newest_diagnosis_files(const fs::path& folder, std::size_t keep) {
    struct Saved {
        fs::file_time_type modified;
        fs::path path;
    };
    std::vector<Saved> saved;
    std::error_code error;
    // A folder that cannot be opened sets the error at once, so the loop is skipped and the answer
    // is empty.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!saved_file_name(it->path().filename().string())) {
            continue;
        }
        std::error_code unknown_time;
        const auto modified = fs::last_write_time(it->path(), unknown_time);
        // A file whose time cannot be read counts as the oldest and goes first.
        saved.push_back({unknown_time ? fs::file_time_type::min() : modified, it->path()});
    }
    std::vector<std::string> failures;
    // This also keeps the unsigned subtraction below from wrapping. With 42 files and 40 to keep,
    // indexes 0 and 1 are deleted.
    if (saved.size() <= keep) {
        return failures;
    }
    std::sort(saved.begin(), saved.end(), [](const Saved& a, const Saved& b) {
        return std::tie(a.modified, a.path) < std::tie(b.modified, b.path);
    });
    for (std::size_t i = 0; i < saved.size() - keep; ++i) {
        std::error_code not_removed;
        fs::remove(saved[i].path, not_removed);
        if (not_removed) {
            failures.push_back(saved[i].path.string() + ": " + not_removed.message());
        }
    }
    return failures;
}

}  // namespace portal
