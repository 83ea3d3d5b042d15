#pragma once

#include <string_view>

namespace books {

// Without spaces, tabs, CR, LF and no-break spaces (U+00A0) at either end: cells exported by
// accounting software often carry them.
std::string_view trim_blanks(std::string_view text);

}  // namespace books
