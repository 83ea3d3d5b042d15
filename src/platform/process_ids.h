#pragma once

namespace platform {

// This process's id.
long current_process_id();

// True while a process with this id exists, also one of another user.
bool process_running(long id);

}  // namespace platform
