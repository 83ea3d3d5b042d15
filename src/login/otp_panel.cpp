/*
 * Builds the OTP panel from child widgets at fixed positions and sends the typed text to on_submit
 * from either the button or Return. QPointers in the returned struct turn null when the window
 * deletes its children.
 */
#include "login/otp_panel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "login/panel_widgets.h"
#include "login/submit_gate.h"

namespace login {

OtpPanel show_otp_panel(QWidget* window, TextSubmit on_submit) {
    OtpPanel panel;
    panel.centerTitle = make_panel_label(window, "centerTitle", "Enter OTP:", 11);
    panel.centerTitle->move(150, 90);

    panel.otpInput = make_panel_entry(window, "otpInput", 10);
    panel.otpInput->move(246, 90);

    panel.submitButton = make_panel_button(window, "submitButton", "Submit", 10);
    panel.submitButton->move(396, 85);

    panel.centerTitle->show();
    panel.otpInput->show();
    panel.submitButton->show();
    panel.otpInput->setFocus();

    const QPointer<QLineEdit> entry = panel.otpInput;
    // The gate stops a second press, and the null test comes first so that it is not used up in
    // vain.
    auto submit = [entry, gate = SubmitGate(), on_submit = std::move(on_submit)] {
        if (entry == nullptr || !gate.pass_once()) {
            return;
        }
        on_submit(entry->text().toStdString());
    };
    QObject::connect(panel.submitButton, &QPushButton::clicked, panel.submitButton, submit);
    QObject::connect(panel.otpInput, &QLineEdit::returnPressed, panel.otpInput, submit);
    return panel;
}

// Widgets already gone are null here, and deleting null does nothing.
void OtpPanel::clear() {
    delete centerTitle.data();
    delete otpInput.data();
    delete submitButton.data();
}

}  // namespace login
