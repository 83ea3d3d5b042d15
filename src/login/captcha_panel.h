#pragma once

#include <QPointer>

#include <functional>
#include <string>

class QImage;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace login {

// Called on the GUI thread with the text of a panel's entry, once per panel.
using TextSubmit = std::function<void(std::string text)>;

// The captcha panel: the portal's picture, the entry, Refresh and Submit. Its widgets are
// children of the window, so they go with it; clear() removes them sooner.
struct CaptchaPanel {
    QPointer<QLabel> captchaImage;
    QPointer<QLabel> centerTitle;  // "Enter Captcha:"
    QPointer<QLineEdit> captchaInput;
    QPointer<QPushButton> refreshButton;
    QPointer<QPushButton> submitButton;

    // A new picture with the entry emptied and given the keyboard again; false when the
    // panel has gone (a submission removed it first).
    bool show_new_picture(const QImage& picture);
    // Deletes whichever widgets are left; the layout of the window is the caller's.
    void clear();
};

// Builds and shows the panel on `window` (on the GUI thread, in the window's panel layout)
// and gives the entry the focus. Refresh calls `on_refresh` at each press; Submit, or Return
// in the entry, calls `on_submit` once per panel.
CaptchaPanel show_captcha_panel(QWidget* window, const QImage& picture,
                                std::function<void()> on_refresh, TextSubmit on_submit);

}  // namespace login
