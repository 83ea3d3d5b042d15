#pragma once

#include <string_view>

namespace harvest {

// White space is the 29 characters of general category Zs or bidirectional class WS, B or S;
// U+200B and U+FEFF are not among them. Text is UTF-8.
std::string_view trim_white_space(std::string_view text);

}  // namespace harvest
