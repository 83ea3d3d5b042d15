#pragma once

#include <functional>

namespace store_cli {

// Runs a command with Ctrl+C, SIGTERM and SIGHUP caught: one of them removes the temporary
// files the command is writing, then ends the process as that signal would. Answers the
// command's status when no signal came.
int run_cleaning_up_on_signal(const std::function<int()>& command);

}  // namespace store_cli
