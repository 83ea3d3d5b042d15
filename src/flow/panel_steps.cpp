#include <string>
#include <utility>

#include "flow/ewaybill_gui.h"

// Each panel's presses take their turns through flow_lock, on threads of their own.

void EWaybillGUI::show_captcha_ui(const QImage& picture) {
    window_.show_captcha_panel(
        picture, [this] { flow_lock.run_in_turn([this] { refresh_captcha(); }); },
        [this](std::string text) {
            flow_lock.run_in_turn([this, text = std::move(text)] { submit_captcha_code(text); });
        });
    updateStatus("Please enter the captcha...");
    window_.raise_window();
}

void EWaybillGUI::clear_captcha_ui() {
    window_.clear_captcha_panel();
}

void EWaybillGUI::show_otp_ui() {
    window_.show_otp_panel([this](std::string text) {
        flow_lock.run_in_turn([this, text = std::move(text)] { submit_otp_code(text); });
    });
    updateStatus("OTP has been sent. Please enter it to continue.");
    window_.raise_window();
}

void EWaybillGUI::clear_otp_ui() {
    window_.clear_otp_panel();
}

// `notice`, when not empty, says above the panel why it asks.
void EWaybillGUI::show_password_ui(const std::string& notice) {
    window_.show_password_panel(accounts_.current().username, notice,
                                !passwords_.keyring_out_of_reach(),
                                [this](std::string typed, bool keep) {
                                    flow_lock.run_in_turn([this, typed = std::move(typed), keep] {
                                        submit_password(typed, keep);
                                    });
                                });
    updateStatus("Please enter the portal password.");
    window_.raise_window();
}

void EWaybillGUI::clear_password_ui() {
    window_.clear_password_panel();
}

// The "Retry failed chunks" button under the error status; its press takes its turn after the
// step that showed it has returned.
void EWaybillGUI::show_retry_ui() {
    window_.show_retry_button([this] {
        // One retry at a time: a press while one runs is dropped.
        if (!harvest_.claim_retry()) {
            return;
        }
        flow_lock.run_in_turn([this] { retry_failed_chunks(); });
    });
}

void EWaybillGUI::clear_retry_ui() {
    window_.clear_retry_button();
}
