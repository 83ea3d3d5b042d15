#pragma once

#include <string>

namespace keyring {
class PasswordStore;
}

namespace flow {

class DiagnosisPages;

// The login's password: the one in use, where it came from, and what the portal made of it.
// Flow threads only.
class Passwords {
  public:
    // What the flow does once the portal has refused the password.
    enum class AfterRefusal { ask_again, skip_account };

    Passwords(keyring::PasswordStore& store, DiagnosisPages& diagnosis);

    // A new account: its run-file password, empty for "from the keyring".
    void begin_account(const std::string& run_file_password);
    const std::string& password() const { return password_; }
    bool keyring_out_of_reach() const { return keyring_out_of_reach_; }

    // True when a password is in use, from the run file or the keyring; false when the
    // person must type it (take_notice() says why, when it is not the first time).
    bool resolve(const std::string& username, const std::string& portal_home);
    std::string take_notice();
    void use_typed(const std::string& typed, bool remember);
    // The portal accepted the login: a typed password to remember goes to the keyring.
    void store_accepted(const std::string& username, const std::string& portal_home);
    // The portal refused the user name or password. A password is never sent again as it
    // was: the person types the next one, and with several accounts five refusals skip it.
    AfterRefusal refused(const std::string& username, bool several_accounts);

  private:
    enum class Source { run_file, keyring, typed };

    keyring::PasswordStore& store_;
    DiagnosisPages& diagnosis_;
    std::string password_;
    Source source_ = Source::run_file;
    bool remember_ = false;
    // A password was refused: the person types the next one, the keyring is not asked.
    bool ask_ = false;
    // Found once a run: the one WARNING is written, and a typed password is not stored.
    bool keyring_out_of_reach_ = false;
    // Why the next password panel asks, when it is not the first time for the account.
    std::string notice_;
    int refusals_ = 0;
};

}  // namespace flow
