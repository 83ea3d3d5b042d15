/*
 * Gives the process one spdlog logger that writes to standard error with this program's own level
 * names. The formatter binds a custom flag to LevelNameFlag, which asks log_level_name for the
 * text of each record.
 */
#include "settings/logging.h"

#include <mutex>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

namespace settings {
namespace {

// spdlog's own names are lower case and say "warning"; the records use these.
class LevelNameFlag : public spdlog::custom_flag_formatter {
  public:
    void format(const spdlog::details::log_msg& msg, const std::tm& /*time*/,
                spdlog::memory_buf_t& dest) override {
        const std::string_view name = log_level_name(msg.level);
        dest.append(name.data(), name.data() + name.size());
    }
    // spdlog clones a formatter together with its custom flags. This one holds no state, so a new
    // object is as good as a copy.
    std::unique_ptr<custom_flag_formatter> clone() const override {
        return std::make_unique<LevelNameFlag>();
    }
};

}  // namespace

std::string_view log_level_name(spdlog::level::level_enum level) {
    switch (level) {
        // There is no name for trace, so it shares DEBUG.
        case spdlog::level::trace:
        case spdlog::level::debug:
            return "DEBUG";
        case spdlog::level::info:
            return "INFO";
        case spdlog::level::warn:
            return "WARNING";
        case spdlog::level::err:
            return "ERROR";
        case spdlog::level::critical:
            return "CRITICAL";
        // Reached by values that are no record severity, such as off.
        default:
            return "NOTSET";
    }
}

std::unique_ptr<spdlog::formatter> make_log_formatter() {
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    // The flag has to be added before the pattern is set, because setting it compiles the pattern
    // with the flags known by then.
    formatter->add_flag<LevelNameFlag>('*').set_pattern("[%Y-%m-%d %H:%M:%S,%e] [%*] - %v");
    return formatter;
}

void setup_logging() {
    static std::once_flag once;
    // Later or simultaneous calls keep the logger that the first one installed.
    std::call_once(once, [] {
        auto logger = std::make_shared<spdlog::logger>(
            "ewaybill", std::make_shared<spdlog::sinks::stderr_sink_mt>());
        logger->set_formatter(make_log_formatter());
        logger->set_level(spdlog::level::info);
        // Trace is the lowest level, so every record that passes the INFO threshold is flushed at
        // once.
        logger->flush_on(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    });
}

}  // namespace settings
