#include "platform/ascii_case.h"
#include "portal/page_primitives.h"

namespace portal {

bool is_unreachable_browser(const std::string& error_text) {
    return platform::ascii_lower(error_text).find("refused") != std::string::npos;
}

}  // namespace portal
