#include "settings/diagnostics_setting.h"

#include "platform/ascii_case.h"
#include "settings/run_line.h"

namespace settings {

bool diagnostics_wanted(const std::optional<std::string>& value) {
    if (!value) {
        return true;
    }
    const std::string word = platform::ascii_lower(trim_ascii_white_space(*value));
    return word != "false" && word != "0" && word != "no" && word != "off";
}

}  // namespace settings
