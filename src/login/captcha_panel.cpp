#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

#include "app/ewaybill_gui.h"
#include "login/panel_widgets.h"
#include "login/submit_gate.h"

namespace {

constexpr int window_middle_x = 300;

}  // namespace

void EWaybillGUI::show_captcha_ui(const QImage& tk_image) {
    set_panel_layout();

    captchaImage = login::make_panel_label(mainwindow, "captchaImage", QString(), 0);
    captchaImage->setPixmap(QPixmap::fromImage(tk_image));
    captchaImage->adjustSize();
    // Anchored at its top centre.
    captchaImage->move(window_middle_x - captchaImage->width() / 2, 10);

    centerTitle = login::make_panel_label(mainwindow, "centerTitle", "Enter Captcha:", 11);
    centerTitle->move(110, 90);

    captchaInput = login::make_panel_entry(mainwindow, "captchaInput", 10, 15);
    captchaInput->move(215, 90);

    refreshButton = login::make_panel_button(mainwindow, "refreshButton", "Refresh", 9);
    refreshButton->move(345, 87);

    submitButton = login::make_panel_button(mainwindow, "submitButton", "Submit", 10);
    submitButton->move(410, 87);

    for (QWidget* widget :
         {static_cast<QWidget*>(captchaImage), static_cast<QWidget*>(centerTitle),
          static_cast<QWidget*>(captchaInput), static_cast<QWidget*>(refreshButton),
          static_cast<QWidget*>(submitButton)}) {
        widget->show();
    }
    captchaInput->setFocus();

    QObject::connect(refreshButton, &QPushButton::clicked, refreshButton,
                     [this] { flow_lock.run_in_turn([this] { refresh_captcha(); }); });

    const QPointer<QLineEdit> entry = captchaInput;
    auto submit = [this, entry, gate = login::SubmitGate()] {
        if (entry == nullptr || !gate.pass_once()) {
            return;
        }
        std::string text = entry->text().toStdString();
        flow_lock.run_in_turn([this, text = std::move(text)] { submit_captcha_code(text); });
    };
    QObject::connect(submitButton, &QPushButton::clicked, submitButton, submit);
    QObject::connect(captchaInput, &QLineEdit::returnPressed, captchaInput, submit);

    updateStatus("Please enter the captcha...");
    raise_window();
}

void EWaybillGUI::_update_captcha_image() {
    if (captchaImage == nullptr || captchaInput == nullptr) {
        return;  // a submission removed the panel first
    }
    QImage picture;
    {
        std::lock_guard lock(captcha_image_mutex);
        picture = _captcha_tk;
    }
    captchaImage->setPixmap(QPixmap::fromImage(picture));
    captchaInput->clear();
    captchaInput->setFocus();
    // The new picture's screenshot may have brought the browser forward with the keyboard.
    raise_window();
}

void EWaybillGUI::clear_captcha_ui() {
    delete captchaImage.data();
    delete refreshButton.data();
    delete centerTitle.data();
    delete captchaInput.data();
    delete submitButton.data();
    set_idle_layout();
}
