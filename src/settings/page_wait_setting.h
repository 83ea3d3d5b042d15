#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

namespace settings {

// How the flow gives the portal time: by waiting for what each pause stands for (the default),
// or by today's fixed pauses, for a portal on which the waits misbehave.
struct PageWaitSetting {
    bool fixed_pauses = false;
    std::chrono::seconds limit{60};  // the longest a wait for the page lasts
    // The longest an export may take to arrive; a slow line needs more.
    std::chrono::seconds download_limit{30};
};

inline constexpr int shortest_page_wait_seconds = 5;
inline constexpr int longest_page_wait_seconds = 600;

// A PAGE_WAIT_SECONDS or DOWNLOAD_WAIT_SECONDS that is not a whole number of seconds in range.
class InvalidPageWait : public std::runtime_error {
  public:
    InvalidPageWait(std::string key, const std::string& text);
    const std::string& key() const { return key_; }

  private:
    std::string key_;
};

// From PAGE_WAIT_SECONDS (unset or blank: 60), FIXED_PAUSES ("true", "1", "yes" or "on" in any
// letter case turns the fixed pauses on) and DOWNLOAD_WAIT_SECONDS (unset or blank: 30). Throws
// InvalidPageWait.
PageWaitSetting page_wait_setting_from(
    const std::optional<std::string>& page_wait_seconds,
    const std::optional<std::string>& fixed_pauses,
    const std::optional<std::string>& download_wait_seconds = std::nullopt);

}  // namespace settings
