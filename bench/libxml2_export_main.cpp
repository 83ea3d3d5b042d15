// bench_libxml2_export FILE: the whole-process yardstick for ewaybill-export2csv; counts the
// cells of an export with libxml2 and prints the count.
#include <cstdio>
#include <exception>

#include "libxml2_cells.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_libxml2_export FILE\n");
        return 2;
    }
    try {
        const auto count = bench::count_cells_with_libxml2(argv[1]);
        std::printf("%zu cells, %zu bytes of cell text\n", count.cells, count.text_bytes);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_libxml2_export: %s\n", error.what());
        return 1;
    }
    return 0;
}
