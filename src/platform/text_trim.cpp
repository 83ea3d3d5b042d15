#include "platform/text_trim.h"

#include <cstddef>

namespace platform {

namespace {

using Byte = unsigned char;

bool ascii_space(Byte b) {
    return b == ' ' || (b >= 0x09 && b <= 0x0D);
}

bool blank(Byte b) {
    return b == ' ' || b == '\t' || b == '\r' || b == '\n';
}

// ASCII white space as Unicode counts it: tab to CR, the separators 1C to 1F, and the blank.
bool unicode_ascii_space(Byte b) {
    return (b >= 0x09 && b <= 0x0D) || (b >= 0x1C && b <= 0x20);
}

// Third byte of a white space character U+2000..U+205F led by E2 80 or E2 81.
bool e2_space(Byte second, Byte third) {
    if (second == 0x80) {
        return (third >= 0x80 && third <= 0x8A) || third == 0xA8 || third == 0xA9 || third == 0xAF;
    }
    return second == 0x81 && third == 0x9F;
}

// Length of the Unicode white space character that starts the text, or 0.
std::size_t leading_unicode_space(std::string_view t) {
    if (t.empty()) {
        return 0;
    }
    auto b0 = static_cast<Byte>(t[0]);
    if (b0 < 0x80) {
        return unicode_ascii_space(b0) ? 1 : 0;
    }
    if (t.size() >= 2 && b0 == 0xC2) {
        auto b1 = static_cast<Byte>(t[1]);
        return (b1 == 0x85 || b1 == 0xA0) ? 2 : 0;
    }
    if (t.size() >= 3) {
        auto b1 = static_cast<Byte>(t[1]);
        auto b2 = static_cast<Byte>(t[2]);
        if ((b0 == 0xE1 && b1 == 0x9A && b2 == 0x80) || (b0 == 0xE2 && e2_space(b1, b2)) ||
            (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80)) {
            return 3;
        }
    }
    return 0;
}

// Length of the Unicode white space character that ends the text, or 0. Lead bytes never
// occur as continuation bytes, so matching the last two or three bytes is unambiguous.
std::size_t trailing_unicode_space(std::string_view t) {
    const std::size_t n = t.size();
    if (n == 0) {
        return 0;
    }
    auto last = static_cast<Byte>(t[n - 1]);
    if (last < 0x80) {
        return unicode_ascii_space(last) ? 1 : 0;
    }
    if (n >= 2 && static_cast<Byte>(t[n - 2]) == 0xC2) {
        return (last == 0x85 || last == 0xA0) ? 2 : 0;
    }
    if (n >= 3) {
        return leading_unicode_space(t.substr(n - 3)) == 3 ? 3 : 0;
    }
    return 0;
}

constexpr std::string_view kNoBreakSpace = "\u00A0";

std::size_t leading(std::string_view t, Spaces spaces) {
    switch (spaces) {
        case Spaces::ascii:
            return !t.empty() && ascii_space(static_cast<Byte>(t.front())) ? 1 : 0;
        case Spaces::blanks:
            if (!t.empty() && blank(static_cast<Byte>(t.front()))) {
                return 1;
            }
            return t.starts_with(kNoBreakSpace) ? kNoBreakSpace.size() : 0;
        case Spaces::unicode:
            return leading_unicode_space(t);
    }
    return 0;
}

std::size_t trailing(std::string_view t, Spaces spaces) {
    switch (spaces) {
        case Spaces::ascii:
            return !t.empty() && ascii_space(static_cast<Byte>(t.back())) ? 1 : 0;
        case Spaces::blanks:
            if (!t.empty() && blank(static_cast<Byte>(t.back()))) {
                return 1;
            }
            return t.ends_with(kNoBreakSpace) ? kNoBreakSpace.size() : 0;
        case Spaces::unicode:
            return trailing_unicode_space(t);
    }
    return 0;
}

}  // namespace

std::string_view trim(std::string_view text, Spaces spaces) {
    while (const std::size_t n = leading(text, spaces)) {
        text.remove_prefix(n);
    }
    while (const std::size_t n = trailing(text, spaces)) {
        text.remove_suffix(n);
    }
    return text;
}

}  // namespace platform
