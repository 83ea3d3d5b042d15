/*
 * Hands out temporary names, keeps a list of those in use and deletes files that will not be
 * finished. begin_temporary_file and end_temporary_file bracket the writing of a file, and
 * list_mutex guards the list between threads. One clean-up works from this process's list, the
 * other searches folders for names whose process no longer runs. That search knows files by name
 * alone, so the name built in begin_temporary_file and the pattern in remove_stale_in have to
 * change together.
 */
#include "harvest/output/temporary_files.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <string>
#include <system_error>

#include "platform/process_ids.h"

namespace fs = std::filesystem;

namespace harvest {

namespace {

std::mutex list_mutex;
// Callers hold list_mutex for as long as they use the reference.
std::vector<fs::path>& being_written() {
    static std::vector<fs::path> files;
    return files;
}

}  // namespace

fs::path begin_temporary_file(const fs::path& target) {
    // The counter keeps two writers of the same target apart, and is atomic because it is raised
    // before the lock is taken. Process 4711 writing run_summary.csv first gets
    // ".run_summary.csv.4711.part0".
    static std::atomic<unsigned> counter{0};
    const fs::path temporary =
        target.parent_path() /
        ("." + target.filename().string() + "." + std::to_string(platform::current_process_id()) +
         ".part" + std::to_string(counter++));
    std::lock_guard lock(list_mutex);
    being_written().push_back(temporary);
    return temporary;
}

void end_temporary_file(const fs::path& temporary) {
    std::lock_guard lock(list_mutex);
    std::erase(being_written(), temporary);
}

std::vector<fs::path> remove_temporary_files_being_written() {
    std::vector<fs::path> removed;
    std::lock_guard lock(list_mutex);
    // The list stays: each writer takes its own name off when it ends.
    for (const fs::path& temporary : being_written()) {
        std::error_code ignored;
        // A name whose file is not created yet, or is already gone, answers false and is not
        // reported.
        if (fs::remove(temporary, ignored)) {
            removed.push_back(temporary);
        }
    }
    return removed;
}

namespace {

void remove_stale_in(const fs::path& folder, std::vector<fs::path>& removed,
                     std::vector<fs::path>* subfolders) {
    // The limit of nine digits keeps the process id within the range of a 32-bit long for strtol
    // below.
    static const std::regex pattern(
        R"(\.(ewaybill_.+|run_summary\.csv)\.([0-9]{1,9})\.part[0-9]+)");
    std::error_code error;
    // An error in opening or stepping through the folder ends the search quietly; what was removed
    // so far is still reported.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code unknown;
        // An account's folder; one linked from elsewhere is not ours to clear.
        if (subfolders != nullptr && it->is_directory(unknown) && !it->is_symlink(unknown)) {
            subfolders->push_back(it->path());
            continue;
        }
        std::smatch match;
        if (!std::regex_match(name, match, pattern) || !it->is_regular_file(unknown) ||
            it->is_symlink(unknown)) {
            continue;
        }
        const long writer = std::strtol(match[2].str().c_str(), nullptr, 10);
        // This process's own files may be in the middle of being written, so they are left alone.
        if (writer == platform::current_process_id() || platform::process_running(writer)) {
            continue;
        }
        std::error_code not_removed;
        if (fs::remove(it->path(), not_removed)) {
            removed.push_back(it->path());
        }
    }
}

}  // namespace

std::vector<fs::path> remove_stale_temporary_files(const fs::path& folder) {
    std::vector<fs::path> removed;
    std::vector<fs::path> account_folders;
    remove_stale_in(folder, removed, &account_folders);
    for (const fs::path& account : account_folders) {
        // The null pointer ends the search at this level: folders inside an account's folder are
        // not entered.
        remove_stale_in(account, removed, nullptr);
    }
    return removed;
}

}  // namespace harvest
