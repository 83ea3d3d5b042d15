#include "app/signal_close.h"

#include <spdlog/spdlog.h>
#include <QSocketNotifier>
#include <QWidget>

#include <memory>

#include "app/ewaybill_gui.h"
#include "platform/termination_signals.h"

namespace app {

void close_window_on_signals(EWaybillGUI& gui) {
    auto caught = std::make_shared<platform::TerminationSignals>();
    // A child of the hidden root window: it goes, and the handlers with it, when the window does.
    auto* notifier = new QSocketNotifier(caught->fd(), QSocketNotifier::Read, gui.Window);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [&gui, caught] {
        for (const int signal : caught->take()) {
            spdlog::warn("{} received: ending the run as when the window is closed",
                         platform::signal_name(signal));
        }
        // Posted, as the shutdown deletes this notifier with the window.
        gui.safe_after(0, [&gui] { gui.close_window(); });
    });
}

}  // namespace app
