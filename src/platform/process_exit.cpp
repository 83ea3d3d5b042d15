#include "platform/process_exit.h"

#include <unistd.h>

#include <cstdio>

namespace platform {

void exit_immediately(int status) {
    // The log goes to stderr unbuffered, but stdout may hold a partial line.
    std::fflush(nullptr);
    _exit(status);
}

}  // namespace platform
