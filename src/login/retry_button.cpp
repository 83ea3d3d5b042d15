#include "login/retry_button.h"

#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QWidget>

#include "login/panel_widgets.h"

namespace login {

namespace {

constexpr int window_middle_x = 300;
constexpr int button_top = 130;  // under the status line and the bar

}  // namespace

QPointer<QPushButton> show_retry_button(QWidget* window, std::function<void()> on_press) {
    QPointer<QPushButton> button =
        make_panel_button(window, "retryButton", "Retry failed chunks", 10);
    button->move(window_middle_x - button->width() / 2, button_top);
    button->show();
    button->setFocus();

    const auto press = [on_press = std::move(on_press)] { on_press(); };
    QObject::connect(button, &QPushButton::clicked, button, press);
    // Return presses the button that has the focus, as Space does.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), button);
        shortcut->setContext(Qt::WidgetShortcut);
        QObject::connect(shortcut, &QShortcut::activated, button, press);
    }
    return button;
}

}  // namespace login
