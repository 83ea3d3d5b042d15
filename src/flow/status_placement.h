#pragma once

#include "flow/window_geometry.h"

class QLabel;
class QProgressBar;

namespace flow {

// Puts the bar and the status line where `layout` says. The line keeps its usual width, or
// takes its text's own width up to the window's right edge, so a long status is shown whole
// instead of cut at both ends; wider still, it wraps at its blanks within that room. A status
// above the bar that needs more lines than there is room for grows upwards, so the bar never
// covers it.
void place_status(const Layout& layout, QProgressBar& bar, QLabel& label);
// The same for the line alone, after its text changed.
void place_status_label(const Layout& layout, QLabel& label);

}  // namespace flow
