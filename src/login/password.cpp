/*
 * Finds the portal password for the current account, first in memory, then in the keyring, then
 * from a panel, and decides whether it is kept. resolve_password returns true when the flow can go
 * on at once; on false it has scheduled the panel, and submit_password later restarts the flow
 * with the typed text. store_accepted_password writes only a typed password whose box was ticked.
 * password_refused empties the password and sets ask_for_password_, so the next resolve_password
 * asks the person instead of reading the keyring again.
 */
#include <spdlog/spdlog.h>
#include <QCheckBox>

#include <utility>

#include "app/ewaybill_gui.h"
#include "keyring/password_store.h"
#include "login/password_panel.h"

bool EWaybillGUI::resolve_password() {
    if (!password.empty()) {
        return true;
    }
    // After a refusal the keyring is passed over, since it could hand back the very password that
    // was refused.
    if (!ask_for_password_) {
        const keyring::PasswordLookup lookup = password_store_->read(username, EWAYBILL_HOME_URL);
        switch (lookup.state) {
            case keyring::PasswordLookup::State::found:
                spdlog::info("Password for {} taken from the keyring.", username);
                password = lookup.password;
                password_source_ = PasswordSource::keyring;
                return true;
            case keyring::PasswordLookup::State::absent:
                spdlog::info("The keyring holds no password for {}.", username);
                break;
            case keyring::PasswordLookup::State::unreachable:
                // Limits the warning to one per object. The same flag later stops submit_password
                // from asking for storage and greys out the check box.
                if (!keyring_out_of_reach_) {
                    keyring_out_of_reach_ = true;
                    spdlog::warn(
                        "The system keyring cannot be reached: {}. Passwords are asked and "
                        "not stored.",
                        lookup.reason);
                }
                break;
        }
    }
    // The exchange empties password_notice_ while the lambda keeps the text, so a notice appears
    // on one panel and not on the next.
    safe_after([this, notice = std::exchange(password_notice_, {})] { show_password_ui(notice); });
    return false;
}

void EWaybillGUI::submit_password(const std::string& typed, bool remember) {
    safe_after([this] { clear_password_ui(); });
    remember_typed_secret(typed);
    password = typed;
    password_source_ = PasswordSource::typed;
    // A keyring out of reach stores nothing; the password stays in memory only.
    remember_password_ = remember && !keyring_out_of_reach_;
    start_flow_reenter();
}

void EWaybillGUI::store_accepted_password() {
    if (password_source_ != PasswordSource::typed || !remember_password_) {
        return;
    }
    // Dropped before the write, so a failed store is logged once and not tried again until another
    // password is submitted with the box ticked.
    remember_password_ = false;
    if (const auto error = password_store_->store(username, EWAYBILL_HOME_URL, password)) {
        spdlog::warn("Could not store the password for {} in the keyring: {}", username, *error);
        return;
    }
    spdlog::info("Password for {} stored in the keyring.", username);
}

// False means the account was skipped, true that a new password will be asked for. The count goes
// up before the test, so with several accounts the fifth refusal skips; otherwise no limit applies
// here.
bool EWaybillGUI::password_refused() {
    ++password_refusals_;
    if (several_accounts() && password_refusals_ >= 5) {
        skip_account("the portal refused the password 5 times");
        return false;
    }
    // Sent again unchanged, a refused password would cost the person a captcha each time and
    // might lock the account: the person types the next one, wherever this one came from.
    if (password_source_ == PasswordSource::run_file) {
        password_notice_ = "The portal refused the password in login3.txt for " + username + ".";
    }
    ask_for_password_ = true;
    remember_typed_secret(password);  // still kept out of saved pages
    // Emptiness is what resolve_password takes as having no password. The text is needed by the
    // call above, so clearing comes after it.
    password.clear();
    return true;
}

void EWaybillGUI::show_password_ui(const std::string& notice) {
    set_panel_layout();
    password_panel = login::show_password_panel(
        mainwindow, username, notice, [this](std::string typed, bool keep) {
            flow_lock.run_in_turn(
                [this, typed = std::move(typed), keep] { submit_password(typed, keep); });
        });
    // A keyring out of reach can keep nothing: the box does not offer it.
    if (keyring_out_of_reach_ && password_panel.remember != nullptr) {
        password_panel.remember->setChecked(false);
        password_panel.remember->setEnabled(false);
    }
    updateStatus("Please enter the portal password.");
    raise_window();
}

void EWaybillGUI::clear_password_ui() {
    password_panel.clear();
    set_idle_layout();
}
