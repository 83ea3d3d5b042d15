/*
 * Leaves a file named after the process while a DownloadMark lives, and uses marks left by ended
 * processes to find unfinished downloads. The constructor writes the mark and the destructor
 * removes it, so a mark outlasts its process only when the destructor did not run or could not
 * remove it. remove_stale_downloads gathers the folders to search; remove_marked then deletes, for
 * each such mark, the partial exports last written at or after the mark's time, and the mark
 * itself.
 */
#include "harvest/download_mark.h"

#include <charconv>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/process_ids.h"

namespace harvest {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMarkPrefix = ".ewaybill_download.";

// The process id a mark's name ends in; 0 for another file.
long writer_of(const fs::path& file) {
    const std::string name = file.filename().string();
    if (!name.starts_with(kMarkPrefix)) {
        return 0;
    }
    long id = 0;
    const char* first = name.data() + kMarkPrefix.size();
    const char* last = name.data() + name.size();
    const auto [end, error] = std::from_chars(first, last, id);
    // The whole rest of the name must be a positive number: ".ewaybill_download.4711" gives 4711,
    // while a trailing letter or a missing number gives 0.
    return error == std::errc{} && end == last && id > 0 ? id : 0;
}

bool is_partial_export(const fs::path& file) {
    const std::string name = file.filename().string();
    return name.starts_with("CommonReport") && name.ends_with(".crdownload");
}

void remove_marked(const std::filesystem::path& folder, const std::filesystem::path& downloads,
                   std::vector<std::filesystem::path>& removed);

}  // namespace

DownloadMark::DownloadMark(const fs::path& data_folder)
    : file_(data_folder /
            (std::string(kMarkPrefix) + std::to_string(platform::current_process_id()))) {
    std::ofstream(file_, std::ios::trunc).put('\n');
    std::error_code error;
    // This is the time remove_marked compares downloads with. A failure to set it is ignored and
    // does not stop the run.
    fs::last_write_time(file_, fs::file_time_type::clock::now(), error);
}

DownloadMark::~DownloadMark() {
    std::error_code error;
    fs::remove(file_, error);
}

std::vector<fs::path> remove_stale_downloads(const fs::path& data_folder,
                                             const fs::path& downloads) {
    std::vector<fs::path> removed;
    std::error_code error;
    // The accounts' folders hold their runs' marks; none is reached through a link.
    std::vector<fs::path> folders{data_folder};
    // One level deep only: folders inside an account's folder are not searched.
    for (const auto& entry : fs::directory_iterator(data_folder, error)) {
        std::error_code ignored;
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
            folders.push_back(entry.path());
        }
    }
    for (const fs::path& folder : folders) {
        remove_marked(folder, downloads, removed);
    }
    return removed;
}

namespace {

void remove_marked(const fs::path& folder, const fs::path& downloads,
                   std::vector<fs::path>& removed) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const long writer = writer_of(entry.path());
        // A mark of this process, or of an id that is running, is left in place and causes no
        // deletion.
        if (writer == 0 || !entry.is_regular_file(error) ||
            writer == platform::current_process_id() || platform::process_running(writer)) {
            continue;
        }
        const auto marked = fs::last_write_time(entry.path(), error);
        if (error) {
            continue;
        }
        for (const auto& download : fs::directory_iterator(downloads, error)) {
            std::error_code ignored;
            // The conditions are tried in order, so the removal comes last, on a regular file that
            // is not a link, and a path is listed only when its file was really removed.
            if (is_partial_export(download.path()) && !download.is_symlink(ignored) &&
                download.is_regular_file(ignored) &&
                fs::last_write_time(download.path(), ignored) >= marked && !ignored &&
                fs::remove(download.path(), ignored)) {
                removed.push_back(download.path());
            }
        }
        error.clear();
        // The mark goes after its downloads, so a pass cut short before this point leaves it for a
        // later one to find.
        fs::remove(entry.path(), error);
    }
}

}  // namespace

}  // namespace harvest
