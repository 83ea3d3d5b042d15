#include "flow/signal_close.h"

#include <spdlog/spdlog.h>
#include <QSocketNotifier>
#include <QWidget>

#include <memory>
#include <vector>

#include "platform/termination_signals.h"

namespace flow {

void close_on_signals(QWidget* owner, std::function<void(int exit_status)> close) {
    auto caught = std::make_shared<platform::TerminationSignals>();
    // A child of the hidden root window: it goes, and the handlers with it, when the window does.
    auto* notifier = new QSocketNotifier(caught->fd(), QSocketNotifier::Read, owner);
    QObject::connect(
        notifier, &QSocketNotifier::activated, notifier, [caught, close = std::move(close)] {
            const std::vector<int> received = caught->take();
            for (const int signal : received) {
                spdlog::warn("{} received: ending the run as when the window is closed",
                             platform::signal_name(signal));
            }
            if (received.empty()) {
                return;
            }
            // The shell's way of telling that the signal ended the program.
            close(128 + received.front());
        });
}

}  // namespace flow
