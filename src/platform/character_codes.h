#pragma once

#include <cstddef>

namespace platform {

inline bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// 0-15 for a hexadecimal digit of either case, -1 for anything else.
inline int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Writes the UTF-8 bytes of a code point (at most 0x10FFFF) and returns how many.
inline std::size_t encode_utf8(char32_t code_point, char (&bytes)[4]) {
    const auto byte = [](char32_t value) { return static_cast<char>(value); };
    if (code_point < 0x80) {
        bytes[0] = byte(code_point);
        return 1;
    }
    if (code_point < 0x800) {
        bytes[0] = byte(0xC0 | (code_point >> 6));
        bytes[1] = byte(0x80 | (code_point & 0x3F));
        return 2;
    }
    if (code_point < 0x10000) {
        bytes[0] = byte(0xE0 | (code_point >> 12));
        bytes[1] = byte(0x80 | ((code_point >> 6) & 0x3F));
        bytes[2] = byte(0x80 | (code_point & 0x3F));
        return 3;
    }
    bytes[0] = byte(0xF0 | (code_point >> 18));
    bytes[1] = byte(0x80 | ((code_point >> 12) & 0x3F));
    bytes[2] = byte(0x80 | ((code_point >> 6) & 0x3F));
    bytes[3] = byte(0x80 | (code_point & 0x3F));
    return 4;
}

}  // namespace platform
