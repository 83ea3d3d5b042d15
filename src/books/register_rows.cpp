/*
 * Builds a sheet cell's name from a zero-based column and a row number: column 26, row 7 gives
 * "AA7".
 */
#include "books/register_rows.h"

#include <algorithm>

namespace books {

std::string cell_reference(std::size_t column, std::size_t row) {
    std::string letters;
    // Letters have no zero digit, hence the n - 1; the last letter comes first, so they are
    // reversed.
    for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26) {
        letters += static_cast<char>('A' + (n - 1) % 26);
    }
    std::reverse(letters.begin(), letters.end());
    return letters + std::to_string(row);
}

}  // namespace books
