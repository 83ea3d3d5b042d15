#pragma once

#include <QPointer>

#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace login {

// Called on the GUI thread with the typed password (never empty) and the check box's state.
using PasswordSubmit = std::function<void(std::string password, bool remember)>;

// The panel that asks for an account's password when the keyring has none. Its widgets are
// children of the window, so they go with it; clear() removes them sooner.
struct PasswordPanel {
    QPointer<QLabel> notice;       // why the panel asks, above the title; absent when none
    QPointer<QLabel> title;        // "Password for {username}:"
    QPointer<QLineEdit> entry;     // masked
    QPointer<QCheckBox> remember;  // "Remember in the keyring", on at first
    QPointer<QPushButton> submit;  // "Submit"

    // Deletes whichever widgets are left; the layout of the window is the caller's.
    void clear();
};

// Builds and shows the panel on `window` (on the GUI thread, in the window's panel layout)
// and gives the entry the focus. A `notice` that is not empty stands above the title. Submit,
// or Return in the entry, calls `on_submit` once per panel; while the entry is empty neither
// does anything.
PasswordPanel show_password_panel(QWidget* window, const std::string& username,
                                  const std::string& notice, PasswordSubmit on_submit);

}  // namespace login
