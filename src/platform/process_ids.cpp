#include "platform/process_ids.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

long current_process_id() {
    return static_cast<long>(::getpid());
}

bool process_running(long id) {
    if (id <= 0) {
        return false;
    }
    // Signal 0 only asks: another user's process answers "not permitted", yet it runs.
    return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

}  // namespace platform
