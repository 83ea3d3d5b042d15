#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "store/store_error.h"

namespace store {

// A STORE_URL that cannot be used. The text never holds a password.
class StoreUrlError : public StoreError {
  public:
    using StoreError::StoreError;
};

// A PostgreSQL server's database, as "postgresql://user@host:port/dbname" names it.
struct ServerAddress {
    std::string user;
    std::string host;  // a name or an address; IPv6 without its brackets
    int port = 5432;
    std::string database;
    // libpq's sslmode ("require", "verify-ca" or "verify-full"); empty: libpq's default,
    // "prefer", which falls back to a plain connection without a word.
    std::string sslmode = {};
    std::string sslrootcert = {};  // the CA certificate's file for the verify modes; empty: libpq's

    // The address as a URL, never with a password: for messages.
    std::string url() const;
};

// Parses "postgresql://user@host[:port]/dbname[?sslmode=MODE[&sslrootcert=FILE]]" (or
// "postgres://"). Strict: the user, the host and the database name are needed, the port is 1
// to 65535, and only those two settings may follow the database name. A URL holding a
// password is refused (StoreUrlError) without echoing it.
ServerAddress parse_store_url(std::string_view url);

// Where the record lives: a SQLite file or a PostgreSQL server.
class StoreLocation {
  public:
    explicit StoreLocation(std::filesystem::path file);
    // The password, when given, is used as it is; when not, libpq looks in ~/.pgpass
    // (or PGPASSFILE) itself.
    explicit StoreLocation(ServerAddress server, std::optional<std::string> password = {});

    bool is_server() const { return server_.has_value(); }
    // The SQLite file; empty for a server.
    const std::filesystem::path& file() const { return file_; }
    // Only for a server.
    const ServerAddress& server() const { return *server_; }
    const std::optional<std::string>& password() const { return password_; }
    void set_password(std::optional<std::string> password) { password_ = std::move(password); }

    // The file's path or the server's URL without password, for messages.
    std::string place() const;

  private:
    std::filesystem::path file_;
    std::optional<ServerAddress> server_;
    std::optional<std::string> password_;
};

// The server that STORE_URL names, or the default SQLite file when it is not set or blank.
// Throws StoreUrlError for a STORE_URL that cannot be used.
StoreLocation store_location(const std::optional<std::string>& store_url,
                             const std::filesystem::path& default_file);

}  // namespace store
