#pragma once

#include <cstdint>

namespace platform {

// Gives the keyboard to a shown top-level window of this process, by its native id (an X
// window here; a window handle in a Windows port, where SetForegroundWindow does this job).
// Needed where the toolkit's own request is not enough: under X without a window manager the
// server refuses that request when its time stamp is older than the browser's last focus
// change. Where a window manager runs, it is left to decide, and nothing is done here; so it
// is when no display can be reached. Never throws.
void give_keyboard_to(std::uintptr_t native_window);

}  // namespace platform
