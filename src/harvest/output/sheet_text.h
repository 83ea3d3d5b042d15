#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace harvest {

// Excel holds at most 32,767 UTF-16 code units in a cell.
inline constexpr std::size_t kSheetTextLimit = 32767;

struct SheetTextChange {
    bool cut = false;        // longer than kSheetTextLimit
    bool repaired = false;   // bytes that are not UTF-8, and NUL, became U+FFFD
    std::size_t length = 0;  // the cell's UTF-16 length before the cut
};

// Writes into `out` the text a sheet cell can hold for `cell`: valid UTF-8, cut at a whole
// character to kSheetTextLimit, and with a literal "_xHHHH_" guarded as "_x005F_xHHHH_" so that
// Excel does not read it as an escaped character. Answers what had to change.
SheetTextChange prepare_sheet_text(std::string_view cell, std::string& out);

}  // namespace harvest
