#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace store_cli {

inline constexpr int kExitFailed = 1;       // the record or the file could not be read or written
inline constexpr int kExitUsage = 2;        // bad arguments
inline constexpr int kExitNotInRecord = 3;  // part of the range was never fetched

// Runs `ewaybill-store ARGS...` (the arguments after the program's name): reports on `out`,
// errors on `err`, and answers the exit status. Needs a Qt application and the SQL driver.
int run_store_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace store_cli
