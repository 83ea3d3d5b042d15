/*
 * Replaces spdlog's default logger with one that writes to a string, so that a test can read and
 * count what was logged in its scope. The destructor puts the earlier logger back, so nested
 * captures must end in reverse order.
 */
#pragma once

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <sstream>
#include <string>

// Collects the records written while it lives, DEBUG included, one "[level] message" a line.
class LogCapture {
  public:
    LogCapture() : previous_(spdlog::default_logger()) {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
        sink->set_pattern("[%l] %v");
        auto logger = std::make_shared<spdlog::logger>("capture", sink);
        // A logger starts at the info level, which would drop the debug records.
        logger->set_level(spdlog::level::debug);
        spdlog::set_default_logger(logger);
    }
    // The sink refers to stream_, so the logger is swapped back before the members are destroyed.
    ~LogCapture() { spdlog::set_default_logger(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() const { return stream_.str(); }
    int count(const std::string& part) const {
        int found = 0;
        const std::string all = text();
        for (auto at = all.find(part); at != std::string::npos; at = all.find(part, at + 1)) {
            ++found;
        }
        return found;
    }

  private:
    std::ostringstream stream_;
    std::shared_ptr<spdlog::logger> previous_;
};
