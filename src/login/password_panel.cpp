/*
 * Builds the password panel from the shared widget builders, places it at fixed pixel positions
 * and ties the button and the Return key to one submit handler. The caller gets guarded pointers
 * to the widgets, which clear() later deletes.
 */
#include "login/password_panel.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "login/panel_widgets.h"
#include "login/submit_gate.h"

namespace login {

namespace {

constexpr int window_middle_x = 300;

}  // namespace

// A QPointer turns null when its widget is destroyed and deleting null does nothing, so this can
// be called twice, or after the window has taken its children with it.
void PasswordPanel::clear() {
    delete notice.data();
    delete title.data();
    delete entry.data();
    delete remember.data();
    delete submit.data();
}

PasswordPanel show_password_panel(QWidget* window, const std::string& username,
                                  const std::string& notice, PasswordSubmit on_submit) {
    PasswordPanel panel;
    if (!notice.empty()) {
        panel.notice =
            make_panel_label(window, "passwordNotice", QString::fromStdString(notice), 10);
        // Centred on the window's middle: a label 200 wide starts at 300 - 100 = 200.
        panel.notice->move(window_middle_x - panel.notice->width() / 2, 20);
        panel.notice->show();
    }
    panel.title = make_panel_label(window, "passwordTitle",
                                   QString::fromStdString("Password for " + username + ":"), 11);
    // Anchored at its top centre, since user names differ in length.
    panel.title->move(window_middle_x - panel.title->width() / 2, 50);

    panel.entry = make_panel_entry(window, "passwordInput", 10, 24);
    panel.entry->setEchoMode(QLineEdit::Password);
    panel.entry->move(165, 90);

    panel.submit = make_panel_button(window, "submitButton", "Submit", 10);
    panel.submit->move(377, 87);

    panel.remember = make_panel_check_box(window, "rememberBox", "Remember in the keyring", 10);
    panel.remember->setChecked(true);
    panel.remember->move(165, 122);

    for (QWidget* widget :
         {static_cast<QWidget*>(panel.title), static_cast<QWidget*>(panel.entry),
          static_cast<QWidget*>(panel.submit), static_cast<QWidget*>(panel.remember)}) {
        widget->show();
    }
    panel.entry->setFocus();

    auto submit = [entry = panel.entry, remember = panel.remember, gate = SubmitGate(),
                   on_submit = std::move(on_submit)] {
        // The gate comes last because asking it uses it up: an empty entry returns before that,
        // and the person can still submit.
        if (entry == nullptr || remember == nullptr || entry->text().isEmpty() ||
            !gate.pass_once()) {
            return;
        }
        on_submit(entry->text().toStdString(), remember->isChecked());
    };
    // Each connection holds its own copy of the handler, but the copies share one gate, so Return
    // followed by a click submits once.
    QObject::connect(panel.submit, &QPushButton::clicked, panel.submit, submit);
    QObject::connect(panel.entry, &QLineEdit::returnPressed, panel.entry, submit);
    return panel;
}

}  // namespace login
