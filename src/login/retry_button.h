#pragma once

#include <QPointer>

#include <functional>

class QPushButton;
class QWidget;

namespace login {

// The "Retry failed chunks" button under the error status, shown with the keyboard on it.
// A click, Return, Enter or Space calls `on_press` each time.
QPointer<QPushButton> show_retry_button(QWidget* window, std::function<void()> on_press);

}  // namespace login
