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
};

inline constexpr int shortest_page_wait_seconds = 5;
inline constexpr int longest_page_wait_seconds = 600;

// A PAGE_WAIT_SECONDS that is not a whole number of seconds in range.
class InvalidPageWait : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// From PAGE_WAIT_SECONDS (unset or blank: 60) and FIXED_PAUSES ("true", "1", "yes" or "on" in any
// letter case turns the fixed pauses on). Throws InvalidPageWait.
PageWaitSetting page_wait_setting_from(const std::optional<std::string>& page_wait_seconds,
                                       const std::optional<std::string>& fixed_pauses);

}  // namespace settings
