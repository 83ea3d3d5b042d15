#pragma once

class EWaybillGUI;

namespace app {

// From now on SIGINT, SIGTERM and SIGHUP end the run as a closed window does (close_window on
// the GUI thread): an unfinished harvest's rows go to the partial files, our session and our
// ChromeDriver end, and the exit status is 128 + the signal's number. A browser we attached to
// stays open. The handlers come back when the window goes.
void close_window_on_signals(EWaybillGUI& gui);

}  // namespace app
