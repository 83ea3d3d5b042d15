/*
 * Lets a test read what the process's logger wrote, by hanging an extra sink on the default logger
 * for as long as the object lives.
 */
#pragma once

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <sstream>
#include <string>

#include "settings/logging.h"

// Copies the records of the process's logger into a string while it lives.
class LogCapture {
  public:
    LogCapture() {
        // Logging is set up first, so the sink joins the logger that results from it.
        settings::setup_logging();
        sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
        sink_->set_formatter(settings::make_log_formatter());
        spdlog::default_logger()->sinks().push_back(sink_);
    }
    ~LogCapture() {
        auto& sinks = spdlog::default_logger()->sinks();
        // The logger outlives this object, and the sink writes into stream_ by reference.
        std::erase(sinks, sink_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() const { return stream_.str(); }

  private:
    std::ostringstream stream_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};
