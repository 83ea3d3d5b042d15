/*
 * Builds the captcha panel from separate child widgets at fixed positions and wires its buttons.
 * The returned struct holds QPointers, which turn null when a widget is deleted, so
 * show_new_picture and clear can be called after the window has taken the widgets away.
 */
#include "login/captcha_panel.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

#include "login/panel_widgets.h"
#include "login/submit_gate.h"

namespace login {

namespace {

// The picture is centred on this x: one 200 pixels wide starts at 300 - 100 = 200.
constexpr int window_middle_x = 300;

}  // namespace

CaptchaPanel show_captcha_panel(QWidget* window, const QImage& picture,
                                std::function<void()> on_refresh, TextSubmit on_submit) {
    CaptchaPanel panel;
    panel.captchaImage = make_panel_label(window, "captchaImage", QString(), 0);
    panel.captchaImage->setPixmap(QPixmap::fromImage(picture));
    // Must precede the move, which uses the label's new width.
    panel.captchaImage->adjustSize();
    // Anchored at its top centre.
    panel.captchaImage->move(window_middle_x - panel.captchaImage->width() / 2, 10);

    panel.centerTitle = make_panel_label(window, "centerTitle", "Enter Captcha:", 11);
    panel.centerTitle->move(110, 90);

    panel.captchaInput = make_panel_entry(window, "captchaInput", 10, 15);
    panel.captchaInput->move(215, 90);

    panel.refreshButton = make_panel_button(window, "refreshButton", "Refresh", 9);
    panel.refreshButton->move(345, 87);

    panel.submitButton = make_panel_button(window, "submitButton", "Submit", 10);
    panel.submitButton->move(410, 87);

    for (QWidget* widget :
         {static_cast<QWidget*>(panel.captchaImage), static_cast<QWidget*>(panel.centerTitle),
          static_cast<QWidget*>(panel.captchaInput), static_cast<QWidget*>(panel.refreshButton),
          static_cast<QWidget*>(panel.submitButton)}) {
        // Children added to a window that is already visible stay hidden until shown.
        widget->show();
    }
    panel.captchaInput->setFocus();

    QObject::connect(panel.refreshButton, &QPushButton::clicked, panel.refreshButton,
                     [on_refresh = std::move(on_refresh)] { on_refresh(); });

    const QPointer<QLineEdit> entry = panel.captchaInput;
    // Button and Return share this handler, and the gate keeps a second press from sending the
    // text again. The entry is tested first, so a vanished entry does not use up the gate.
    auto submit = [entry, gate = SubmitGate(), on_submit = std::move(on_submit)] {
        if (entry == nullptr || !gate.pass_once()) {
            return;
        }
        on_submit(entry->text().toStdString());
    };
    QObject::connect(panel.submitButton, &QPushButton::clicked, panel.submitButton, submit);
    QObject::connect(panel.captchaInput, &QLineEdit::returnPressed, panel.captchaInput, submit);
    return panel;
}

bool CaptchaPanel::show_new_picture(const QImage& picture) {
    if (captchaImage == nullptr || captchaInput == nullptr) {
        return false;
    }
    captchaImage->setPixmap(QPixmap::fromImage(picture));
    captchaInput->clear();
    captchaInput->setFocus();
    return true;
}

// Deleting a null QPointer's target does nothing, so a repeated call is harmless. Deletion is
// immediate: do not call this from inside a signal of these widgets, such as on_submit.
void CaptchaPanel::clear() {
    delete captchaImage.data();
    delete refreshButton.data();
    delete centerTitle.data();
    delete captchaInput.data();
    delete submitButton.data();
}

}  // namespace login
