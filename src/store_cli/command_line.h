#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace store_cli {

// What a command takes on its command line.
struct Command {
    std::string_view name;
    std::set<std::string_view> flags;   // options without a value
    std::set<std::string_view> valued;  // options with one
    std::size_t positional;
    std::string_view usage;
};

// Bad arguments: the command answers with its usage.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string, std::less<>> options;             // the last value of each
    std::map<std::string, std::vector<std::string>, std::less<>> every;  // each value in turn
    bool help = false;

    std::optional<std::string> option(std::string_view name) const;
    // Every value of an option that may be given several times.
    std::vector<std::string> values(std::string_view name) const;
};

// `args` without the program's name, from `first` on. Options come as "--name value" or
// "--name=value", anywhere; "--" ends them. Throws UsageError for an unknown option, a
// missing value or the wrong number of positional arguments (unless --help is asked).
Arguments parse_arguments(const Command& command, const std::vector<std::string>& args,
                          std::size_t first);

}  // namespace store_cli
