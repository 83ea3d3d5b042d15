/*
 * Checks the form of a log record and which records the process logger lets through. The format
 * tests give a private logger the program's formatter and a string stream, then match the line
 * against one pattern. The last test captures the process-wide logger instead, because its level
 * and flushing belong to that logger and not to the formatter.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <sstream>
#include <string>

#include "log_capture.h"
#include "settings/logging.h"

namespace {

// Group 1 is the time to the second, without the milliseconds, group 2 the level and group 3 the
// message. A dot does not match a line end, so the tests strip the final newline first.
const std::regex record_format(
    R"(^\[(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}),\d{3}\] \[(DEBUG|INFO|WARNING|ERROR|CRITICAL)\] - (.*)$)");

TEST(LogRecord, EachLevelHasItsNameInTheRecordFormat) {
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_st>(out);
    spdlog::logger logger("format", sink);
    logger.set_formatter(settings::make_log_formatter());
    // A new spdlog logger starts at info and would drop the DEBUG record.
    logger.set_level(spdlog::level::trace);

    const std::pair<spdlog::level::level_enum, const char*> levels[] = {
        {spdlog::level::debug, "DEBUG"},       {spdlog::level::info, "INFO"},
        {spdlog::level::warn, "WARNING"},      {spdlog::level::err, "ERROR"},
        {spdlog::level::critical, "CRITICAL"},
    };
    for (const auto& [level, name] : levels) {
        // Empties the stream, so that the text read below is this level's record and no earlier
        // one.
        out.str("");
        logger.log(level, "Loaded from login3.txt: Module={}, User={}", "outward", "u");
        std::string line = out.str();
        ASSERT_TRUE(line.ends_with("\n")) << line;
        line.pop_back();
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, record_format)) << line;
        EXPECT_EQ(match[2], name);
        EXPECT_EQ(match[3], "Loaded from login3.txt: Module=outward, User=u");
    }
}

TEST(LogRecord, TimeIsLocal) {
    const char* old_tz = std::getenv("TZ");
    // Copied before TZ is changed, because setenv may invalidate the pointer getenv gave.
    const std::string saved = old_tz ? old_tz : "";
    // Half an hour off UTC, so a record in UTC cannot pass.
    setenv("TZ", "IST-5:30", 1);
    // Makes the C library take up the new TZ. The sign in a POSIX zone is reversed: IST-5:30 lies
    // 5 hours 30 minutes ahead of UTC.
    tzset();
    std::ostringstream out;
    spdlog::logger logger("local", std::make_shared<spdlog::sinks::ostream_sink_st>(out));
    logger.set_formatter(settings::make_log_formatter());
    const std::time_t before = std::time(nullptr);
    logger.info("now");
    const std::time_t after = std::time(nullptr);
    // Put back before the first ASSERT, which would otherwise leave the test early with the zone
    // still changed for later tests.
    old_tz ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");
    tzset();

    std::smatch match;
    std::string line = out.str();
    line.pop_back();
    ASSERT_TRUE(std::regex_match(line, match, record_format)) << line;
    // Adds the offset by hand, 5 x 3600 + 30 x 60 = 19800 seconds, and formats as UTC. The
    // expected text so does not depend on the zone, which is restored by now.
    const auto text_at = [](std::time_t t) {
        std::tm local{};
        t += 5 * 3600 + 30 * 60;
        gmtime_r(&t, &local);
        char buffer[32];
        std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
        return std::string(buffer);
    };
    // The clock may pass to the next second while the record is made, so the time before and the
    // time after are both right.
    EXPECT_TRUE(match[1] == text_at(before) || match[1] == text_at(after)) << line;
}

TEST(LogRecord, ProcessLoggerDropsDebugAndKeepsInfo) {
    LogCapture log;
    spdlog::debug("hidden detail");
    spdlog::info("visible");
    spdlog::warn("careful");
    EXPECT_EQ(log.text().find("hidden detail"), std::string::npos);
    EXPECT_NE(log.text().find("[INFO] - visible\n"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("[WARNING] - careful\n"), std::string::npos) << log.text();
    // Trace is the lowest level, so every record the logger accepts is flushed at once and not
    // held back until a later one.
    EXPECT_EQ(spdlog::default_logger()->flush_level(), spdlog::level::trace);
}

}  // namespace
