#pragma once

#include <functional>

class QWidget;

namespace flow {

// From now on SIGINT, SIGTERM and SIGHUP end the run as a closed window does: `close` is
// called on the GUI thread with the exit status, 128 + the signal's number (the first signal
// wins). The handlers come back when `owner`, the hidden root window, goes.
void close_on_signals(QWidget* owner, std::function<void(int exit_status)> close);

}  // namespace flow
