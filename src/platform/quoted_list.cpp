/*
 * Turns a row's cells into one text for a message: the cells " A ", "" and "B" give "A", "B".
 */
#include "platform/quoted_list.h"

#include "platform/text_trim.h"

namespace platform {

std::string quoted_cells(std::span<const std::string> cells) {
    QuotedList list;
    for (const std::string& cell : cells) {
        const std::string_view text = trim(cell, Spaces::blanks);
        if (!text.empty()) {
            list.add(text);
        }
    }
    return list.empty() ? "none" : list.text();
}

}  // namespace platform
