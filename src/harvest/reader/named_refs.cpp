#include "harvest/reader/named_refs.h"

#include <algorithm>

namespace harvest {

const NamedRef* match_named_ref(std::string_view text) {
    // Narrow the sorted range to the names sharing the first k characters of text; a name of
    // exactly k characters sorts first in its range.
    const NamedRef* lo = kNamedRefs;
    const NamedRef* hi = kNamedRefs + kNamedRefCount;
    const NamedRef* best = nullptr;
    for (std::size_t k = 0; k < text.size() && lo < hi; ++k) {
        const char c = text[k];
        auto char_at = [k](const NamedRef& ref) {
            return k < ref.name.size() ? static_cast<int>(static_cast<unsigned char>(ref.name[k]))
                                       : -1;
        };
        const int wanted = static_cast<unsigned char>(c);
        lo = std::partition_point(lo, hi,
                                  [&](const NamedRef& ref) { return char_at(ref) < wanted; });
        hi = std::partition_point(lo, hi,
                                  [&](const NamedRef& ref) { return char_at(ref) == wanted; });
        if (lo < hi && lo->name.size() == k + 1) {
            best = lo;
        }
    }
    return best;
}

}  // namespace harvest
