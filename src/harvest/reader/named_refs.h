#pragma once

#include <cstddef>
#include <string_view>

namespace harvest {

// A named character reference: its name (with the closing ';' where the name has one) and
// its value in UTF-8.
struct NamedRef {
    std::string_view name;
    std::string_view value;
};

// Sorted by name, byte order.
extern const NamedRef kNamedRefs[];
extern const std::size_t kNamedRefCount;

// The longest name any reference has.
inline constexpr std::size_t kLongestNamedRef = 32;

// The reference with the longest name that text starts with, or nullptr.
const NamedRef* match_named_ref(std::string_view text);

}  // namespace harvest
