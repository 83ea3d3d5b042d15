#include "app/signal_close.h"

#include <spdlog/spdlog.h>
#include <QSocketNotifier>
#include <QWidget>

#include <memory>
#include <vector>

#include "app/ewaybill_gui.h"
#include "platform/termination_signals.h"

namespace app {

void close_window_on_signals(EWaybillGUI& gui) {
    auto caught = std::make_shared<platform::TerminationSignals>();
    // A child of the hidden root window: it goes, and the handlers with it, when the window does.
    auto* notifier = new QSocketNotifier(caught->fd(), QSocketNotifier::Read, gui.Window);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [&gui, caught] {
        const std::vector<int> received = caught->take();
        for (const int signal : received) {
            spdlog::warn("{} received: ending the run as when the window is closed",
                         platform::signal_name(signal));
        }
        if (received.empty()) {
            return;
        }
        // The shell's way of telling that the signal ended the program; the first one wins.
        const int exit_status = 128 + received.front();
        // Posted, as the shutdown deletes this notifier with the window.
        gui.safe_after([&gui, exit_status] { gui.close_window(exit_status); });
    });
}

}  // namespace app
