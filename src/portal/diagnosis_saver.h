#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace webdriver {
class Browser;
}

namespace portal {

// Keeps what the browser showed when a flow step failed: the page source, with the given
// secrets blanked out, and a screenshot, as "{stamp}-{step}.html" and ".png" in a folder
// that holds the newest 40 files (see diagnosis_files.h).
class DiagnosisSaver {
  public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;
    // Without a clock, the system's.
    explicit DiagnosisSaver(WallClock clock = {});

    // Saves the pair and writes INFO "Saved the page for diagnosis: {html path}", answering
    // that path. When there is no browser, it cannot answer (gone, or an alert is open) or a
    // file cannot be written, it saves nothing and writes a WARNING with the reason instead.
    // Never throws and never pauses: it runs inside a step's failure handling.
    std::optional<std::filesystem::path> save(webdriver::Browser* browser,
                                              const std::filesystem::path& folder,
                                              const std::string& step,
                                              const std::vector<std::string>& secrets);

  private:
    WallClock clock_;
    std::mutex mutex_;  // two steps failing at once must not take the same name
};

}  // namespace portal
