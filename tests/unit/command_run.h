/*
 * Calls a command's entry function in the test's own process with string streams for its output
 * and errors, and returns its status with the text of both.
 */
#pragma once

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// What a command-line tool's entry answered, run in-process.
struct CommandRun {
    int status;
    std::string out;
    std::string err;
};

inline CommandRun run_command(int (*command)(const std::vector<std::string>&, std::ostream&,
                                             std::ostream&),
                              const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = command(args, out, err);
    return {status, out.str(), err.str()};
}
