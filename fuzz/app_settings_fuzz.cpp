// Any bytes must parse as a run file and as config.env without a crash, and the
// results must keep the rules the rest of the program relies on.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/text_trim.h"
#include "settings/config_env.h"
#include "settings/run_line.h"

namespace {

// abort() works in builds where NDEBUG removes assert, and the fuzzer reports it as a crash with
// the input that caused it.
void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool trimmed(const std::string& text) {
    return std::string(platform::trim(text, platform::Spaces::ascii)) == text;
}

// Exactly two results pass: a record when the trimmed text has content, or a runtime_error saying
// "File is empty" when it has none. An exception of another type is not caught and ends the
// fuzzer.
void check_run_record(std::string_view text) {
    const std::string content = std::string(platform::trim(text, platform::Spaces::ascii));
    try {
        const settings::RunLine record = settings::parse_run_line(text);
        require(!content.empty());
        for (const std::string& field : record.fields) {
            require(trimmed(field));
            require(field.find(',') == std::string::npos);
        }
        // The module name is the trimmed text before the first comma: " gst , a" gives "gst".
        // Without a comma, find returns npos and substr takes the whole content.
        require(record.module_name() ==
                std::string(
                    platform::trim(content.substr(0, content.find(',')), platform::Spaces::ascii)));
    } catch (const std::runtime_error& e) {
        require(content.empty());
        require(std::string_view(e.what()) == "File is empty");
    }
}

void check_config_env(std::string_view text) {
    const settings::ConfigEnv config = settings::parse_config_env(text);
    // An upper bound on the line count: "a=1\nb=2" has one line break and two lines. A final line
    // break adds an empty line.
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    // A line may yield one entry or one malformed number, not both; blank lines may yield neither,
    // hence <=.
    require(config.entries.size() + config.malformed_lines.size() <= lines);
    for (const auto& [key, value] : config.entries) {
        require(!key.empty() && trimmed(key));
        // Only the key is checked for '='; a value may contain one.
        require(key.find('=') == std::string::npos && key.find('\n') == std::string::npos);
        require(value.find('\n') == std::string::npos);
    }
    require(std::is_sorted(config.malformed_lines.begin(), config.malformed_lines.end()));
    for (const int number : config.malformed_lines) {
        require(number >= 1 && static_cast<std::size_t>(number) <= lines);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_run_record(bytes);
    check_config_env(bytes);
    if (settings::is_valid_utf8(bytes)) {
        // A valid text stays valid when cut between code points, never inside one.
        for (std::size_t i = 0; i <= bytes.size(); ++i) {
            // Continuation bytes have the form 10xxxxxx, which the mask detects. For the bytes C3
            // A9, cuts at 0 and 2 must be valid and the cut at 1 invalid. The size test comes
            // first so that bytes[i] is not read past the end.
            const bool boundary =
                i == bytes.size() || (static_cast<unsigned char>(bytes[i]) & 0xC0u) != 0x80u;
            if (boundary) {
                require(settings::is_valid_utf8(bytes.substr(0, i)));
            } else {
                require(!settings::is_valid_utf8(bytes.substr(0, i)));
            }
        }
    }
    return 0;
}
