#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace platform {

// Letter case of the ASCII letters only, the same in every locale: addresses, alert
// texts, setting values and family keys are compared this way.
inline char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string ascii_lower(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](char c) { return ascii_lower(c); });
    return lowered;
}

inline std::string ascii_upper(std::string_view text) {
    std::string raised(text);
    std::transform(raised.begin(), raised.end(), raised.begin(),
                   [](char c) { return ascii_upper(c); });
    return raised;
}

}  // namespace platform
