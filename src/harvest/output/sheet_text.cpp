/*
 * Makes a cell's text fit for a sheet in one pass over its bytes, one UTF-8 sequence at a time.
 * sequence_length judges the bytes at a position, and its answer decides whether they are copied
 * or replaced; past the limit they are only counted. The pass runs to the end of the cell even
 * after a cut, so the reported length and repairs cover the dropped part as well.
 */
#include "harvest/output/sheet_text.h"

namespace harvest {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Length of the valid UTF-8 sequence at `pos`, or 0. NUL counts as invalid: the sheet takes
// text up to the first NUL only.
std::size_t sequence_length(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    // The range of the second byte, which some lead bytes narrow below; later bytes take the full
    // 80 to BF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead == 0) {
        return 0;
    } else if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // These bounds keep four-byte forms within U+10000 to U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (pos + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[pos + i]);
        if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) {
            return 0;
        }
    }
    return length;
}

bool escape_like_at(std::string_view text, std::size_t pos) {
    return text.substr(pos, 2) == "_x" && pos + 7 <= text.size() && is_hex(text[pos + 2]) &&
           is_hex(text[pos + 3]) && is_hex(text[pos + 4]) && is_hex(text[pos + 5]) &&
           text[pos + 6] == '_';
}

}  // namespace

SheetTextChange prepare_sheet_text(std::string_view cell, std::string& out) {
    out.clear();
    SheetTextChange change;
    for (std::size_t pos = 0; pos < cell.size();) {
        const std::size_t length = sequence_length(cell, pos);
        change.repaired = change.repaired || length == 0;
        // A four-byte sequence is a surrogate pair in UTF-16; the others, and the replacement
        // character, take one unit.
        const std::size_t units = length == 4 ? 2 : 1;
        // A pair arriving at 32766 units would make 32768, so it is dropped whole. The count still
        // grows, so no shorter character slips in after it.
        if (change.length + units > kSheetTextLimit) {
            change.cut = true;
        }
        change.length += units;
        if (!change.cut) {
            if (length == 0) {
                out += kReplacement;
            } else {
                if (cell[pos] == '_' && escape_like_at(cell, pos)) {
                    // The guard is left out of the count, since Excel reads "_x005F_" back as a
                    // single underscore.
                    out += "_x005F";
                }
                out.append(cell, pos, length);
            }
        }
        // An invalid sequence advances by one byte, so a valid character right after a bad byte is
        // still found.
        pos += length == 0 ? 1 : length;
    }
    return change;
}

}  // namespace harvest
