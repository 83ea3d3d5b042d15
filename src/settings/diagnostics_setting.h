#pragma once

#include <optional>
#include <string>

namespace settings {

// SAVE_DIAGNOSTICS: pages of failed steps are saved unless the value, trimmed, is "false",
// "0", "no" or "off" in any letter case. Unset means on.
bool diagnostics_wanted(const std::optional<std::string>& value);

}  // namespace settings
