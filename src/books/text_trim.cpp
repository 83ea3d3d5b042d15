/*
 * Trims by narrowing the view from each end without copying, so the result points into the
 * caller's text and must not outlive it.
 */
#include "books/text_trim.h"

namespace books {

namespace {

constexpr std::string_view kNoBreakSpace = "\u00A0";

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::string_view trim_blanks(std::string_view text) {
    // Loops because blanks and no-break spaces may alternate; the latter takes two bytes in UTF-8
    // and is removed whole.
    while (true) {
        if (!text.empty() && is_blank(text.front())) {
            text.remove_prefix(1);
        } else if (text.starts_with(kNoBreakSpace)) {
            text.remove_prefix(kNoBreakSpace.size());
        } else {
            break;
        }
    }
    while (true) {
        if (!text.empty() && is_blank(text.back())) {
            text.remove_suffix(1);
        } else if (text.ends_with(kNoBreakSpace)) {
            text.remove_suffix(kNoBreakSpace.size());
        } else {
            break;
        }
    }
    return text;
}

}  // namespace books
