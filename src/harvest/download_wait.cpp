/*
 * Finds the finished export by polling two folders. Each round, wait_for_download takes a look
 * into both and hands the looks to one DownloadSelector, which answers a path or nothing. The
 * selector carries state between rounds: the stamps noted before the click and the candidates of
 * the last poll. So one selector has to serve the whole wait. The wait ends with a path, with
 * DownloadTimedOut, or with an error thrown by a look.
 */
#include "harvest/download_wait.h"

#include <algorithm>
#include <stdexcept>

namespace fs = std::filesystem;

namespace harvest {

namespace {

constexpr std::string_view export_prefix = "CommonReport";
constexpr std::string_view export_suffix = ".xls";
constexpr std::string_view partial_suffix = ".crdownload";
// Chromium names a download this way until it knows the final name.
constexpr std::string_view unnamed_partial_prefix = "Unconfirmed ";

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// An unnamed partial tells nothing of its final name, so it could belong to any export. A named
// one must match in full: "CommonReport.xls.crdownload" belongs to "CommonReport.xls" but not to
// "CommonReport (1).xls".
bool partial_may_belong_to(const std::string& partial, const std::string& export_name) {
    return partial.starts_with(unnamed_partial_prefix) ||
           partial == export_name + std::string(partial_suffix);
}

}  // namespace

// "CommonReport (1).xls" passes, and so does "CommonReport.xls" at the least length of 12 + 4
// characters; "CommonReport.xlsx" fails on its ending.
bool is_export_name(const std::string& file_name) {
    return file_name.size() >= export_prefix.size() + export_suffix.size() &&
           file_name.starts_with(export_prefix) && ends_with(file_name, export_suffix);
}

FolderLook look_into(const fs::path& folder) {
    FolderLook look;
    std::error_code missing;
    fs::directory_iterator it(folder, missing);
    if (missing) {
        return look;
    }
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (ends_with(name, partial_suffix)) {
            look.partial_names.push_back(name);
            continue;
        }
        if (!is_export_name(name) || entry.is_directory()) {
            continue;
        }
        look.exports.push_back(
            {entry.path(), fs::file_size(entry.path()), fs::last_write_time(entry.path())});
    }
    return look;
}

DownloadSelector::DownloadSelector(std::vector<FileStamp> downloads_before_click)
    : before_(std::move(downloads_before_click)) {}

// Path, size and time must all match, so an old file that is written again no longer counts as
// noted.
bool DownloadSelector::noted_before(const FileStamp& file) const {
    return std::find(before_.begin(), before_.end(), file) != before_.end();
}

bool DownloadSelector::seen_unchanged(const FileStamp& file) const {
    return std::find(last_poll_.begin(), last_poll_.end(), file) != last_poll_.end();
}

std::optional<fs::path> DownloadSelector::poll(const FolderLook& data_folder,
                                               const FolderLook& downloads) {
    std::vector<FileStamp> candidates;
    const FolderLook* first_folder = nullptr;
    auto gather = [&](const FolderLook& look, bool check_before) {
        for (const FileStamp& file : look.exports) {
            if (file.size == 0 || (check_before && noted_before(file))) {
                continue;
            }
            // Partials are judged per folder, so the folder of the first candidate is kept.
            // Gathering the data folder first puts its files ahead of those in downloads.
            if (candidates.empty()) {
                first_folder = &look;
            }
            candidates.push_back(file);
        }
    };
    gather(data_folder, false);
    gather(downloads, true);

    std::optional<fs::path> chosen;
    if (!candidates.empty()) {
        // Only the first candidate in order can be the download; a later one waits its turn.
        const FileStamp& first = candidates.front();
        const std::string name = first.path.filename().string();
        const auto& partials = first_folder->partial_names;
        const bool partial_nearby =
            std::any_of(partials.begin(), partials.end(),
                        [&](const std::string& p) { return partial_may_belong_to(p, name); });
        // With a partial nearby, a file first seen at 1000 bytes is held back; if the next poll
        // finds the same size and time, it is chosen.
        if (!partial_nearby || seen_unchanged(first)) {
            chosen = first.path;
        }
    }
    // Stored even when nothing was chosen, since the next poll compares against it.
    last_poll_ = std::move(candidates);
    return chosen;
}

DownloadTimedOut::DownloadTimedOut() : std::runtime_error("Excel export download timed out!") {}

// The cast looks at the object's real type, so pass the caught reference: a copy made as
// std::exception would have lost it.
bool is_download_time_out(const std::exception& error) {
    return dynamic_cast<const DownloadTimedOut*>(&error) != nullptr;
}

fs::path wait_for_download(const DownloadFolders& folders,
                           std::vector<FileStamp> downloads_before_click,
                           const platform::Clock& clock, std::chrono::milliseconds timeout,
                           std::chrono::milliseconds poll, const LateLook& late) {
    DownloadSelector selector(std::move(downloads_before_click));
    const auto started = clock.now();
    // Without a look the flag starts as done, so the empty function is not called.
    bool late_looked = !late.look;
    while (clock.now() - started < timeout) {
        const FolderLook data = look_into(folders.data_folder);
        const FolderLook downloads = look_into(folders.downloads);
        if (auto found = selector.poll(data, downloads)) {
            return *found;
        }
        // Comes after the selector's poll, so a file that has already arrived wins over a look
        // that would throw.
        if (!late_looked && clock.now() - started >= late.after) {
            late_looked = true;
            late.look();
        }
        clock.sleep(poll);
    }
    throw DownloadTimedOut();
}

}  // namespace harvest
