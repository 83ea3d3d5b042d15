/*
 * Sorts a command's arguments into options and positional ones, by the names its Command declares.
 * parse_arguments() fills an Arguments, which option() and values() then read; the first bad
 * argument ends the parsing with a UsageError.
 */
#include "store_cli/command_line.h"

namespace store_cli {

// A flag that was given answers an empty string, so test for a value being there, not for its
// text.
std::optional<std::string> Arguments::option(std::string_view name) const {
    const auto found = options.find(name);
    return found == options.end() ? std::nullopt : std::optional(found->second);
}

std::vector<std::string> Arguments::values(std::string_view name) const {
    const auto found = every.find(name);
    return found == every.end() ? std::vector<std::string>{} : found->second;
}

Arguments parse_arguments(const Command& command, const std::vector<std::string>& args,
                          std::size_t first) {
    Arguments parsed;
    bool options_end = false;
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" counts as positional, being shorter than two characters. An argument such as
        // "-5" is taken for an option, unless "--" came before it.
        if (options_end || arg.size() < 2 || !arg.starts_with("-")) {
            parsed.positional.push_back(arg);
        } else if (arg == "--") {
            options_end = true;
        } else if (arg == "--help" || arg == "-h") {
            parsed.help = true;
        } else {
            const std::size_t equals = arg.find('=');
            const std::string name = arg.substr(0, equals);
            // A flag written with a value, as "--name=x", fails this test and ends up as an
            // unknown option.
            if (command.flags.contains(name) && equals == std::string::npos) {
                parsed.options[name] = "";
            } else if (command.valued.contains(name)) {
                if (equals != std::string::npos) {
                    parsed.options[name] = arg.substr(equals + 1);
                } else if (i + 1 < args.size()) {
                    // The next argument is taken whatever it looks like, even "--" or another
                    // option's name, and ++i keeps the loop from reading it again.
                    parsed.options[name] = args[++i];
                } else {
                    throw UsageError(name + " needs a value");
                }
                parsed.every[name].push_back(parsed.options[name]);
            } else {
                throw UsageError("unknown option for " + std::string(command.name) + ": " + arg);
            }
        }
    }
    // Asking for help lifts only this count; an unknown option or a missing value still throws.
    if (!parsed.help && parsed.positional.size() != command.positional) {
        throw UsageError(std::string(command.name) + " takes " +
                         std::to_string(command.positional) + " argument" +
                         (command.positional == 1 ? "" : "s") + ", not " +
                         std::to_string(parsed.positional.size()));
    }
    return parsed;
}

}  // namespace store_cli
