#pragma once

#include <filesystem>
#include <vector>

namespace harvest {

// The mark of a download this process asked the browser for: ".ewaybill_download.{process id}"
// in the data folder, made (or touched) just before Export is clicked and removed once the
// download is over. A run killed mid-download leaves it beside the browser's
// CommonReport*.crdownload, and so the next run knows that file for the program's own.
class DownloadMark {
  public:
    explicit DownloadMark(const std::filesystem::path& data_folder);
    ~DownloadMark();
    DownloadMark(const DownloadMark&) = delete;
    DownloadMark& operator=(const DownloadMark&) = delete;

  private:
    std::filesystem::path file_;
};

// At a run's start: for each mark of a process that has ended, removes the
// CommonReport*.crdownload files in `downloads` last changed at or after the mark (the
// browser wrote them for that click), then the mark. A partial download from before the
// mark is the user's and stays. Answers the files removed.
std::vector<std::filesystem::path> remove_stale_downloads(const std::filesystem::path& data_folder,
                                                          const std::filesystem::path& downloads);

}  // namespace harvest
