/*
 * Holds the current account's password and decides whether it can be used, must be read from the
 * keyring or has to be typed. begin_account resets the state, resolve finds a password or reports
 * that the person must type one, and use_typed takes the answer. Once the portal has judged the
 * login, store_accepted saves a typed password and refused drops it.
 */
#include "flow/passwords.h"

#include <spdlog/spdlog.h>

#include <utility>

#include "flow/diagnosis_pages.h"
#include "keyring/password_store.h"

namespace flow {

Passwords::Passwords(keyring::PasswordStore& store, DiagnosisPages& diagnosis)
    : store_(store), diagnosis_(diagnosis) {}

// Clears everything tied to the account before, but not keyring_out_of_reach_, which holds for the
// whole run.
void Passwords::begin_account(const std::string& run_file_password) {
    password_ = run_file_password;
    source_ = password_.empty() ? Source::keyring : Source::run_file;
    remember_ = false;
    ask_ = false;
    notice_.clear();
    refusals_ = 0;
}

bool Passwords::resolve(const std::string& username, const std::string& portal_home) {
    // Comes before the ask_ test because ask_ stays set after a refusal: a newly typed password
    // must win over it. An empty typed one does not count as a password.
    if (!password_.empty()) {
        return true;
    }
    if (ask_) {
        return false;
    }
    const keyring::PasswordLookup lookup = store_.read(username, portal_home);
    switch (lookup.state) {
        case keyring::PasswordLookup::State::found:
            spdlog::info("Password for {} taken from the keyring.", username);
            password_ = lookup.password;
            source_ = Source::keyring;
            return true;
        case keyring::PasswordLookup::State::absent:
            spdlog::info("The keyring holds no password for {}.", username);
            break;
        case keyring::PasswordLookup::State::unreachable:
            if (!keyring_out_of_reach_) {
                keyring_out_of_reach_ = true;
                spdlog::warn(
                    "The system keyring cannot be reached: {}. Passwords are asked and not "
                    "stored.",
                    lookup.reason);
            }
            break;
    }
    return false;
}

std::string Passwords::take_notice() {
    return std::exchange(notice_, {});
}

void Passwords::use_typed(const std::string& typed, bool remember) {
    diagnosis_.remember_typed_secret(typed);
    password_ = typed;
    source_ = Source::typed;
    // A keyring out of reach stores nothing; the password stays in memory only.
    remember_ = remember && !keyring_out_of_reach_;
}

void Passwords::store_accepted(const std::string& username, const std::string& portal_home) {
    if (source_ != Source::typed || !remember_) {
        return;
    }
    // Cleared before the attempt, so a failed store is not tried again at the next accepted page.
    remember_ = false;
    if (const auto error = store_.store(username, portal_home, password_)) {
        spdlog::warn("Could not store the password for {} in the keyring: {}", username, *error);
        return;
    }
    spdlog::info("Password for {} stored in the keyring.", username);
}

Passwords::AfterRefusal Passwords::refused(const std::string& username, bool several_accounts) {
    ++refusals_;
    // With several accounts, refusals 1 to 4 ask again and the 5th skips the account. With one
    // account there is no limit.
    if (several_accounts && refusals_ >= 5) {
        return AfterRefusal::skip_account;
    }
    // Sent again unchanged, a refused password would cost the person a captcha each time and
    // might lock the account: the person types the next one, wherever this one came from.
    if (source_ == Source::run_file) {
        notice_ = "The portal refused the password in login3.txt for " + username + ".";
    }
    ask_ = true;
    diagnosis_.remember_typed_secret(password_);  // still kept out of saved pages
    password_.clear();
    return AfterRefusal::ask_again;
}

}  // namespace flow
