/*
 * Runs lists of failed date chunks through a ChunkFailures and compares what it reports at the end
 * of a run. Each case adds its chunks in order to a fresh object, then checks emptiness, count and
 * status text. The record is read last, and only where something failed.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "harvest/chunk_failures.h"

namespace {

struct EndingCase {
    const char* name;
    std::vector<std::array<const char*, 3>> failed;
    const char* status;
    const char* record;
    // gtest prints a failing case through this function, so the output shows the case's name
    // instead of the struct's bytes.
    friend void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }
};

class HarvestEnding : public testing::TestWithParam<EndingCase> {};

TEST_P(HarvestEnding, StatusAndRecord) {
    harvest::ChunkFailures failures;
    for (const auto& [direction, start, end] : GetParam().failed) {
        failures.add(direction, start, end);
    }
    EXPECT_EQ(failures.empty(), GetParam().failed.empty());
    EXPECT_EQ(failures.count(), GetParam().failed.size());
    EXPECT_EQ(failures.final_status(), GetParam().status);
    // The record is not compared for a run without failures, so the empty text in NoFailure stands
    // for no expectation.
    if (!failures.empty()) {
        EXPECT_EQ(failures.record(), GetParam().record);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, HarvestEnding,
    testing::Values(
        EndingCase{"NoFailure", {}, "Download Completed Successfully!", ""},
        EndingCase{"OneFailure",
                   {{"outward", "06/04/2024", "10/04/2024"}},
                   "Download finished with errors: 1 date chunk(s) failed. See the log.",
                   "Failed date chunks (1): outward 06/04/2024 to 10/04/2024"},
        EndingCase{"FailuresInTwoFamilies",
                   {{"outward", "01/04/2024", "05/04/2024"},
                    {"outward", "11/04/2024", "12/04/2024"},
                    {"others", "01/04/2024", "05/04/2024"}},
                   "Download finished with errors: 3 date chunk(s) failed. See the log.",
                   "Failed date chunks (3): outward 01/04/2024 to 05/04/2024; outward "
                   "11/04/2024 to 12/04/2024; others 01/04/2024 to 05/04/2024"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
