#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/ewaybill_gui.h"
#include "login/panel_widgets.h"
#include "login/submit_gate.h"

void EWaybillGUI::show_otp_ui() {
    set_panel_layout();

    centerTitle = login::make_panel_label(mainwindow, "centerTitle", "Enter OTP:", 11);
    centerTitle->move(150, 90);

    otpInput = login::make_panel_entry(mainwindow, "otpInput", 10);
    otpInput->move(246, 90);

    submitButton = login::make_panel_button(mainwindow, "submitButton", "Submit", 10);
    submitButton->move(396, 85);

    centerTitle->show();
    otpInput->show();
    submitButton->show();
    otpInput->setFocus();

    const QPointer<QLineEdit> entry = otpInput;
    auto submit = [this, entry, gate = login::SubmitGate()] {
        if (entry == nullptr || !gate.pass_once()) {
            return;
        }
        std::string text = entry->text().toStdString();
        flow_lock.run_in_turn([this, text = std::move(text)] { submit_otp_code(text); });
    };
    QObject::connect(submitButton, &QPushButton::clicked, submitButton, submit);
    QObject::connect(otpInput, &QLineEdit::returnPressed, otpInput, submit);

    updateStatus("OTP has been sent. Please enter it to continue.");
    raise_window();
}

void EWaybillGUI::clear_otp_ui() {
    delete centerTitle.data();
    delete otpInput.data();
    delete submitButton.data();
    set_idle_layout();
}
