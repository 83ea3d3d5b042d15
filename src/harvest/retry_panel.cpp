#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QWidget>

#include "app/ewaybill_gui.h"
#include "login/panel_widgets.h"

namespace {

constexpr int window_middle_x = 300;
constexpr int button_top = 130;  // under the status line and the bar

}  // namespace

void EWaybillGUI::show_retry_ui() {
    if (retryButton != nullptr) {
        return;
    }
    retryButton = login::make_panel_button(mainwindow, "retryButton", "Retry failed chunks", 10);
    retryButton->move(window_middle_x - retryButton->width() / 2, button_top);
    retryButton->show();
    retryButton->setFocus();
    raise_window();  // the keyboard comes to the button

    const auto press = [this] {
        // One retry at a time: a press while one runs is dropped.
        if (retry_running_.exchange(true)) {
            return;
        }
        flow_lock.run_in_turn([this] { retry_failed_chunks(); });
    };
    QObject::connect(retryButton, &QPushButton::clicked, retryButton, press);
    // Return presses the button that has the focus, as Space does.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), retryButton);
        shortcut->setContext(Qt::WidgetShortcut);
        QObject::connect(shortcut, &QShortcut::activated, retryButton, press);
    }
}

void EWaybillGUI::clear_retry_ui() {
    delete retryButton.data();
}
