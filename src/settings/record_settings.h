#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "harvest/reuse_rule.h"

namespace settings {

// A SETTLED_AFTER_DAYS, REUSE_HOURS or FETCH_ALL the run cannot use.
class InvalidRecordSetting : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// From SETTLED_AFTER_DAYS (a whole number from 1 to 400; unset or blank: 15), REUSE_HOURS (0 to
// 168; unset or blank: 12) and FETCH_ALL ("true", "1", "yes" or "on" in any letter case turns
// it on; "false", "0", "no", "off", unset or blank leave it off). Anything else throws
// InvalidRecordSetting naming the setting, its range and the value.
harvest::ReuseSettings record_settings_from(const std::optional<std::string>& settled_after_days,
                                            const std::optional<std::string>& reuse_hours,
                                            const std::optional<std::string>& fetch_all);

}  // namespace settings
