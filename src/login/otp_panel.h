#pragma once

#include <QPointer>

#include "login/captcha_panel.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace login {

// The OTP panel: the entry and Submit. Its widgets are children of the window, so they go
// with it; clear() removes them sooner.
struct OtpPanel {
    QPointer<QLabel> centerTitle;  // "Enter OTP:"
    QPointer<QLineEdit> otpInput;
    QPointer<QPushButton> submitButton;

    // Deletes whichever widgets are left; the layout of the window is the caller's.
    void clear();
};

// Builds and shows the panel on `window` (on the GUI thread, in the window's panel layout)
// and gives the entry the focus. Submit, or Return in the entry, calls `on_submit` once per
// panel.
OtpPanel show_otp_panel(QWidget* window, TextSubmit on_submit);

}  // namespace login
