#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace reconcile_cli {

// Runs `ewaybill-reconcile ARGS...` (the arguments after the program's name): reports on `out`,
// errors on `err`, and answers the exit status, as ewaybill-store does: 0 done, 1 failed,
// 2 bad arguments, 3 a range not wholly in the record. Needs a Qt application.
int run_reconcile_command(const std::vector<std::string>& args, std::ostream& out,
                          std::ostream& err);

}  // namespace reconcile_cli
