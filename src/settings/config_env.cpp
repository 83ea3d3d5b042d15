/*
 * Reads KEY=VALUE text and either adds its pairs to the process environment or looks up one key
 * without changing anything. Both ways use the same parser, so they agree on trimming, quotes and
 * malformed lines. The environment takes precedence over the file: loading sets only absent keys,
 * and the lookup asks the environment first.
 */
#include "settings/config_env.h"

#include <spdlog/spdlog.h>

#include <exception>
#include <system_error>

#include "platform/environment.h"
#include "platform/text_trim.h"
#include "settings/run_line.h"

namespace settings {
namespace {

// Needs two characters, so a lone quote stays as it is, while a pair with nothing between gives an
// empty value. Unequal quotes stay too. Callers trim first, so blanks inside the quotes survive.
std::string unquote(std::string value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

}  // namespace

ConfigEnv parse_config_env(std::string_view text) {
    ConfigEnv result;
    int number = 0;
    std::size_t start = 0;
    // The bound includes the end of the text, so "A=1\n" yields a second, empty line that is
    // skipped. After the last line start is size + 1, which ends the loop.
    while (start <= text.size()) {
        const std::size_t newline = text.find('\n', start);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        const std::string line =
            std::string(platform::trim(text.substr(start, end - start), platform::Spaces::ascii));
        // Counted before any line is skipped, so the numbers match those an editor shows.
        ++number;
        start = end + 1;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::size_t equals = line.find('=');
        std::string key =
            equals == std::string::npos
                ? std::string()
                : std::string(platform::trim(line.substr(0, equals), platform::Spaces::ascii));
        // A line without '=' and one that begins with '=' both arrive here with an empty key. Past
        // this point equals is a valid position.
        if (key.empty()) {
            result.malformed_lines.push_back(number);
            continue;
        }
        // Only the first '=' splits the line: "A=b=c" gives the key "A" and the value "b=c".
        result.entries.emplace_back(
            std::move(key),
            unquote(std::string(platform::trim(line.substr(equals + 1), platform::Spaces::ascii))));
    }
    return result;
}

void load_config_env(const std::filesystem::path& path) {
    std::error_code error;
    // With an error code the check does not throw on a file system error but answers false, so
    // such a path counts as missing.
    if (!std::filesystem::exists(path, error)) {
        return;
    }
    std::string text;
    try {
        text = read_text_file(path);
    } catch (const std::exception& e) {
        spdlog::warn("Could not read config.env: {}", e.what());
        return;
    }
    const ConfigEnv config = parse_config_env(text);
    for (const int number : config.malformed_lines) {
        spdlog::warn("config.env line {} is not KEY=VALUE; skipped", number);
    }
    for (const auto& [key, value] : config.entries) {
        if (!platform::set_env_if_absent(key, value)) {
            spdlog::warn("config.env key {} could not be set", key);
        }
    }
}

std::optional<std::string> config_env_value(const std::filesystem::path& path,
                                            const std::string& key) {
    // A key found in the environment is answered before the file is touched.
    if (auto value = platform::get_env(key)) {
        return value;
    }
    try {
        std::error_code error;
        if (!std::filesystem::exists(path, error)) {
            return std::nullopt;
        }
        for (const auto& [name, value] : parse_config_env(read_text_file(path)).entries) {
            if (name == key) {
                return value;  // as loading does, the first entry wins
            }
        }
    } catch (const std::exception&) {
        // An unreadable file counts as having no value.
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace settings
