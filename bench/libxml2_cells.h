#pragma once

#include <cstddef>
#include <filesystem>

namespace bench {

struct CellCount {
    std::size_t cells = 0;
    std::size_t text_bytes = 0;  // character data inside cells, as libxml2 hands it out
};

// The yardstick: libxml2's HTML SAX push parser fed the file in pieces, counting td and th
// cells and the text inside them. It decodes HTML4 references only and cleans nothing.
CellCount count_cells_with_libxml2(const std::filesystem::path& path);

}  // namespace bench
