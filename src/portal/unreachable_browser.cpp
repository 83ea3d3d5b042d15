#include <algorithm>
#include <cctype>

#include "portal/page_primitives.h"

namespace portal {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool is_unreachable_browser(const std::string& error_text) {
    return lower(error_text).find("refused") != std::string::npos;
}

}  // namespace portal
