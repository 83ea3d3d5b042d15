/*
 * Only the four off words switch diagnostics off, so an empty value, a typo or an unknown word
 * leaves them on.
 */
#include "settings/diagnostics_setting.h"

#include "platform/ascii_case.h"
#include "platform/text_trim.h"
#include "settings/run_line.h"

namespace settings {

bool diagnostics_wanted(const std::optional<std::string>& value) {
    if (!value) {
        return true;
    }
    const std::string word =
        platform::ascii_lower(std::string(platform::trim(*value, platform::Spaces::ascii)));
    return word != "false" && word != "0" && word != "no" && word != "off";
}

}  // namespace settings
