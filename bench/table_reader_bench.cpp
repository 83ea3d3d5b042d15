// Generates an export of 200,000 rows x 12 cells (about 71 MB, with character references and
// nested tags in some cells) and reads it several times, each read in a child process of its
// own so that its peak memory is its own: our reader, and when built with libxml2, libxml2's
// HTML SAX push parser counting cells, in turn. Prints the medians.
// Usage: bench_table_reader [ROWS [RUNS]]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "harvest/reader/export_reader.h"
#include "sample_export.h"

#ifdef HAVE_LIBXML2
#include "libxml2_cells.h"
#endif

namespace {

// Crosses the pipe from child to parent as raw bytes, so it must stay trivially copyable: no
// strings, vectors or pointers. Counts are doubles too, so that median() can pick any field
// through one member pointer type.
struct Run {
    double seconds = 0;
    double cpu_seconds = 0;
    double system_seconds = 0;
    double peak_bytes = 0;  // growth of the peak resident memory during the read
    double cells = 0;
    double text_bytes = 0;  // cell text the reader answers
};

double seconds(timeval t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

rusage usage_now() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage;
}

// Runs measure in a child process and answers what it measured.
Run in_child(const std::function<void(Run&)>& measure) {
    int channel[2];
    if (pipe(channel) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        Run run;
        // Taken after the fork, so that memory the child starts with belongs to the baseline and
        // not to the read.
        const rusage before = usage_now();
        const auto start = std::chrono::steady_clock::now();
        measure(run);
        const auto stop = std::chrono::steady_clock::now();
        const rusage after = usage_now();
        run.seconds = std::chrono::duration<double>(stop - start).count();
        run.system_seconds = seconds(after.ru_stime) - seconds(before.ru_stime);
        run.cpu_seconds = seconds(after.ru_utime) - seconds(before.ru_utime) + run.system_seconds;
        // Linux gives ru_maxrss in KiB. It is a high-water mark, so the difference is only what
        // the read added above the earlier peak.
        run.peak_bytes = static_cast<double>(after.ru_maxrss - before.ru_maxrss) * 1024.0;
        // Run is far smaller than the size up to which POSIX keeps a pipe write whole, so one
        // write and one read are enough.
        const bool sent = write(channel[1], &run, sizeof run) == sizeof run;
        // _exit skips the flush of stdio buffers copied by the fork; with output redirected to a
        // file, exit would print the parent's pending lines again.
        _exit(sent ? 0 : 1);
    }
    // The parent must drop its write end before reading: otherwise a child that died without
    // writing would leave the read waiting forever instead of seeing end of file.
    close(channel[1]);
    Run run;
    const bool got = read(channel[0], &run, sizeof run) == sizeof run;
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "a measuring child failed\n");
        std::exit(1);
    }
    return run;
}

// Needs at least one run. For an even count it takes the upper of the two middle values: of four
// runs, the third smallest. Each field is sorted by itself, so the medians printed together may
// come from different runs.
double median(std::vector<Run>& runs, double Run::*field) {
    std::vector<double> values;
    for (const Run& run : runs) {
        values.push_back(run.*field);
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void print(const char* name, std::vector<Run>& runs, double file_bytes) {
    const double mb = 1e6;
    const double wall = median(runs, &Run::seconds);
    const double cpu = median(runs, &Run::cpu_seconds);
    const double peak = median(runs, &Run::peak_bytes);
    const double text = median(runs, &Run::text_bytes);
    std::printf("%s (median of %zu)\n", name, runs.size());
    std::printf("  read time      %.3f s = %.0f MB/s\n", wall, file_bytes / mb / wall);
    std::printf("  cpu time       %.3f s = %.0f MB/s (of it system %.3f s)\n", cpu,
                file_bytes / mb / cpu, median(runs, &Run::system_seconds));
    std::printf("  cells          %.0f, cell text %.1f MB\n", median(runs, &Run::cells), text / mb);
    std::printf("  peak rss delta %.1f MB = %.2f x cell text\n", peak / mb, peak / text);
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
    // At least one run, since median() indexes into its values.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    // The process id in the name keeps benchmarks running at the same time from overwriting each
    // other's file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("bench_table_reader_" + std::to_string(::getpid()) + ".xls");
    bench::write_sample_export(path, rows);
    const auto file_bytes = static_cast<double>(std::filesystem::file_size(path));
    std::printf("file %.1f MB, %d data rows\n", file_bytes / 1e6, rows);

    std::vector<Run> ours;
    std::vector<Run> theirs;
    // The two readers alternate, so a slow spell of the machine tends to fall on both and not on
    // one alone.
    for (int i = 0; i < runs; ++i) {
        // The result lives and dies inside the lambda, so counting its cells and freeing it are
        // part of the measured time.
        ours.push_back(in_child([&](Run& run) {
            const auto result = harvest::read_export_file(path);
            run.cells = static_cast<double>(result.header_row().size());
            for (const harvest::RowView row : result.rows) {
                run.cells += static_cast<double>(row.size());
            }
            run.text_bytes =
                static_cast<double>(result.header.text_bytes() + result.rows.text_bytes());
        }));
#ifdef HAVE_LIBXML2
        theirs.push_back(in_child([&](Run& run) {
            const auto count = bench::count_cells_with_libxml2(path);
            run.cells = static_cast<double>(count.cells);
            run.text_bytes = static_cast<double>(count.text_bytes);
        }));
#endif
    }
    std::filesystem::remove(path);

    print("ewaybill reader: read, tokenize, clean, keep the rows", ours, file_bytes);
    std::printf("  targets: >= 300 MB/s, peak <= 1.5 x cell text\n");
    // Empty when built without HAVE_LIBXML2, and then there is nothing to compare.
    if (!theirs.empty()) {
        print("libxml2 HTML SAX push parser: count cells and their text", theirs, file_bytes);
        // Above 1 means our reader is faster: 0.6 s against 0.2 s prints 3.00.
        std::printf("libxml2 time / ours: %.2f (wall), %.2f (cpu)\n",
                    median(theirs, &Run::seconds) / median(ours, &Run::seconds),
                    median(theirs, &Run::cpu_seconds) / median(ours, &Run::cpu_seconds));
    }
    return 0;
}
