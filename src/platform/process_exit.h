#pragma once

namespace platform {

// Ends the process at once: no exit handlers, no waiting for other threads.
[[noreturn]] void exit_immediately(int status);

}  // namespace platform
