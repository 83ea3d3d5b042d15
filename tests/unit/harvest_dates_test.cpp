/*
 * Checks the reading and writing of day/month/year texts and the cutting of a date range into
 * chunks of at most five days. The text tests go from text to calendar date and back, and the
 * chunk tests compare lists of start and end texts. Both ends of a chunk are inclusive, and the
 * chunk texts come out zero-padded whatever form the input had.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "harvest/date_chunks.h"
#include "harvest/output/date_text.h"

namespace harvest {
namespace {

struct DateTextCase {
    const char* text;
    const char* normalised;  // nullptr when the text must be refused
};

TEST(DateText, ParsesOnlyRealDatesAndWritesThemZeroPadded) {
    // Day and month may have one or two digits, the year needs exactly four, and the separators
    // must be slashes with nothing before or after. The rest of the refusals are well-formed texts
    // that name no real day, such as 29/02 in a common year.
    const DateTextCase cases[] = {
        {"12/04/2024", "12/04/2024"},
        {"1/3/2024", "01/03/2024"},
        {"01/3/2024", "01/03/2024"},
        {"1/03/2024", "01/03/2024"},
        {"29/02/2024", "29/02/2024"},  // leap year
        {"29/02/2000", "29/02/2000"},  // divisible by 400
        {"31/12/9999", "31/12/9999"},
        {"01/01/0001", "01/01/0001"},
        {"29/02/2023", nullptr},
        {"29/02/1900", nullptr},  // divisible by 100 only
        {"31/04/2024", nullptr},
        {"00/01/2024", nullptr},
        {"01/00/2024", nullptr},
        {"01/13/2024", nullptr},
        {"01/01/0000", nullptr},
        {"001/01/2024", nullptr},
        {"01/001/2024", nullptr},
        {"01/01/24", nullptr},
        {"01/01/02024", nullptr},
        {" 01/01/2024", nullptr},
        {"01/01/2024 ", nullptr},
        {"01-01-2024", nullptr},
        {"01/01/2024x", nullptr},
        {"/01/2024", nullptr},
        {"01//2024", nullptr},
        {"+1/01/2024", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto date = parse_date_text(c.text);
        if (c.normalised == nullptr) {
            EXPECT_FALSE(date.has_value());
        } else {
            // The date is dereferenced next, so an empty one has to end the test here.
            ASSERT_TRUE(date.has_value());
            EXPECT_EQ(format_date_text(*date), c.normalised);
        }
    }
}

TEST(DateText, ParsesToTheCalendarDate) {
    using namespace std::chrono;
    EXPECT_EQ(parse_date_text("1/3/2024"), year_month_day(year{2024}, March, day{1}));
    // The year is padded to four digits as well.
    EXPECT_EQ(format_date_text(year_month_day(year{987}, January, day{5})), "05/01/0987");
}

struct ChunkCase {
    const char* name;
    const char* from;
    const char* to;
    std::vector<DateChunk> chunks;
};

class DateChunks : public testing::TestWithParam<ChunkCase> {};

TEST_P(DateChunks, CutsTheRangeIntoFiveDayChunks) {
    const auto& c = GetParam();
    EXPECT_EQ(get_date_chunks(c.from, c.to), c.chunks);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores. Over the leap day, 27, 28 and 29 February with 1 and 2 March make five
// days, leaving 3 March alone. A reversed range gives no chunks and does not throw.
INSTANTIATE_TEST_SUITE_P(
    Ranges, DateChunks,
    testing::Values(
        ChunkCase{"one_day", "12/04/2024", "12/04/2024", {{"12/04/2024", "12/04/2024"}}},
        ChunkCase{"twelve_days",
                  "01/04/2024",
                  "12/04/2024",
                  {{"01/04/2024", "05/04/2024"},
                   {"06/04/2024", "10/04/2024"},
                   {"11/04/2024", "12/04/2024"}}},
        ChunkCase{"over_leap_day",
                  "27/02/2024",
                  "03/03/2024",
                  {{"27/02/2024", "02/03/2024"}, {"03/03/2024", "03/03/2024"}}},
        ChunkCase{"over_february_of_common_year",
                  "26/02/2023",
                  "03/03/2023",
                  {{"26/02/2023", "02/03/2023"}, {"03/03/2023", "03/03/2023"}}},
        ChunkCase{"exactly_five_days", "28/04/2024", "2/5/2024", {{"28/04/2024", "02/05/2024"}}},
        ChunkCase{"six_days",
                  "28/04/2024",
                  "03/05/2024",
                  {{"28/04/2024", "02/05/2024"}, {"03/05/2024", "03/05/2024"}}},
        ChunkCase{"over_year_end",
                  "30/12/2023",
                  "5/1/2024",
                  {{"30/12/2023", "03/01/2024"}, {"04/01/2024", "05/01/2024"}}},
        ChunkCase{"reversed", "13/04/2024", "12/04/2024", {}}),
    [](const testing::TestParamInfo<ChunkCase>& info) { return info.param.name; });

// Either end is enough to refuse the range: the first call has a bad start, the second a bad end.
TEST(DateChunksRefuse, TextsThatAreNotDates) {
    EXPECT_THROW(get_date_chunks("31/02/2024", "01/03/2024"), std::invalid_argument);
    EXPECT_THROW(get_date_chunks("01/03/2024", "2024-03-05"), std::invalid_argument);
}

TEST(DateChunksCover, ALongRangeWithoutGapsOrOverlaps) {
    auto chunks = get_date_chunks("01/01/2024", "31/12/2024");
    // 73 chunks of five days cover 365 days, and the 74th holds the last day alone. The size is
    // asserted because front and back need a chunk to exist.
    ASSERT_EQ(chunks.size(), 74u);  // 366 days
    EXPECT_EQ(chunks.front().start, "01/01/2024");
    EXPECT_EQ(chunks.back().end, "31/12/2024");
    for (std::size_t i = 1; i < chunks.size(); ++i) {
        auto previous_end = std::chrono::sys_days{*parse_date_text(chunks[i - 1].end)};
        auto start = std::chrono::sys_days{*parse_date_text(chunks[i].start)};
        // Counted in days, a next start one day after the previous end rules out both a gap and an
        // overlap, also across month ends.
        EXPECT_EQ(start - previous_end, std::chrono::days{1}) << chunks[i].start;
    }
}

}  // namespace
}  // namespace harvest
