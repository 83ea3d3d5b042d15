#pragma once

#include <string_view>

namespace platform {

// Which white space a text is trimmed of, as the place it comes from writes it.
enum class Spaces {
    // Blank, tab, LF, VT, FF and CR: the run file and the settings.
    ascii,
    // Blank, tab, CR, LF and the no-break space (U+00A0): cells written by accounting software.
    blanks,
    // The 29 characters of general category Zs or bidirectional class WS, B or S (U+200B and
    // U+FEFF are not among them): the portal's cells. Text is UTF-8.
    unicode,
};

// `text` without the white space of the kind at either end.
std::string_view trim(std::string_view text, Spaces spaces);

}  // namespace platform
