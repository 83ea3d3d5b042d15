#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace harvest {

// "CommonReport*.xls": begins with CommonReport and ends with .xls, letter case as given.
bool is_export_name(const std::string& file_name);

struct FileStamp {
    std::filesystem::path path;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified{};
    bool operator==(const FileStamp&) const = default;
};

// One look into a folder: its export files in listing order, and the names of the
// browser's partial downloads ("*.crdownload") beside them.
struct FolderLook {
    std::vector<FileStamp> exports;
    std::vector<std::string> partial_names;
};

// A missing folder gives an empty look; a file that vanishes between the listing
// and its size check throws the file system's error.
FolderLook look_into(const std::filesystem::path& folder);

// Decides, poll by poll, which file is the finished download. A file of ~/Downloads
// noted before the export click counts only once its size or time has changed; an
// empty file never counts; and while a partial download of the browser could belong
// to a file, that file counts only when two polls in a row saw it unchanged.
class DownloadSelector {
  public:
    explicit DownloadSelector(std::vector<FileStamp> downloads_before_click);
    std::optional<std::filesystem::path> poll(const FolderLook& data_folder,
                                              const FolderLook& downloads);

  private:
    bool noted_before(const FileStamp& file) const;
    bool seen_unchanged(const FileStamp& file) const;
    std::vector<FileStamp> before_;
    std::vector<FileStamp> last_poll_;
};

struct DownloadFolders {
    std::filesystem::path data_folder;  // looked into first
    std::filesystem::path downloads;
};

// No export arrived in time: "Excel export download timed out!".
class DownloadTimedOut : public std::runtime_error {
  public:
    DownloadTimedOut();
};
// A failed attempt that only waited in vain for its download.
bool is_download_time_out(const std::exception& error);

// A look of the caller's that the wait makes once, at its first poll that finds no file `after`
// it began: a check of the page that throws to end the wait.
struct LateLook {
    std::chrono::milliseconds after{0};
    std::function<void()> look;
};

// Polls both folders, the first look at once, until a file is selected; throws
// DownloadTimedOut once `timeout` has passed.
std::filesystem::path wait_for_download(
    const DownloadFolders& folders, std::vector<FileStamp> downloads_before_click,
    const platform::Clock& clock = {}, std::chrono::milliseconds timeout = std::chrono::seconds(30),
    std::chrono::milliseconds poll = std::chrono::milliseconds(500), const LateLook& late = {});

}  // namespace harvest
