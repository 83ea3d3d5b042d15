#pragma once

#include <optional>
#include <string>

namespace keyring {

// The keyring entry of one portal account: service "ewaybill", key "{username}@{base}".
inline constexpr const char* password_service = "ewaybill";
// `base` is the portal's base address; a missing final "/" is added.
std::string password_key(const std::string& username, const std::string& base);

struct PasswordLookup {
    enum class State { found, absent, unreachable };
    State state = State::absent;
    std::string password;  // when found
    std::string reason;    // when unreachable: what went wrong, never a password
};

// Reads the entry of service "ewaybill" whose key is `key` as given, such as "STORE_URL".
// Blocks like SystemKeyring::read and has the same thread rules.
PasswordLookup read_entry(const std::string& key);

// Where portal passwords are kept between runs. Both calls block until the keyring answers
// (a keyring that must first be unlocked waits for the person), so they belong on a worker
// thread.
class PasswordStore {
  public:
    virtual ~PasswordStore() = default;
    virtual PasswordLookup read(const std::string& username, const std::string& base) = 0;
    // The reason when it could not be stored; an existing entry is replaced.
    virtual std::optional<std::string> store(const std::string& username, const std::string& base,
                                             const std::string& password) = 0;
};

// The system keyring through QtKeychain (the Secret Service on Linux), never a plain file.
// Needs a QCoreApplication; throws std::logic_error when called on its thread.
class SystemKeyring final : public PasswordStore {
  public:
    PasswordLookup read(const std::string& username, const std::string& base) override;
    std::optional<std::string> store(const std::string& username, const std::string& base,
                                     const std::string& password) override;
};

}  // namespace keyring
