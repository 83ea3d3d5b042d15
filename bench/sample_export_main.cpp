// bench_sample_export OUT [ROWS]: writes the benchmark's sample export (200,000 rows unless
// given), for timing ewaybill-export2csv as a whole process.
#include <cstdio>
#include <cstdlib>

#include "sample_export.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: bench_sample_export OUT [ROWS]\n");
        return 2;
    }
    bench::write_sample_export(argv[1], argc == 3 ? std::atoi(argv[2]) : 200000);
    return 0;
}
