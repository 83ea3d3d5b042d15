/*
 * Turns the text of STORE_URL into a StoreLocation, or falls back to the default SQLite file.
 * store_location() chooses between the two, and parse_store_url() cuts the URL into user, port,
 * host, settings and database name. Each of these pieces goes through a checker that throws
 * StoreUrlError when it cannot be used, so the caller gets either a fully checked address or an
 * exception. url() joins an address again for messages and adds no escaping, which works for a
 * parsed one because the checkers keep to plain characters.
 */
#include "store/store_location.h"

#include <charconv>
#include <utility>

namespace store {

namespace {

// Plain ranges keep the answer independent of the C locale, which isalnum() would follow.
bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

// User and database names are kept to characters that need no escaping in a URL.
std::string checked_name(std::string_view text, const char* what) {
    if (text.empty()) {
        throw StoreUrlError(std::string("STORE_URL has no ") + what);
    }
    for (const char c : text) {
        if (!is_name_char(c)) {
            throw StoreUrlError(std::string("STORE_URL: the ") + what +
                                " may hold only letters, digits, '_', '-' and '.'");
        }
    }
    return std::string(text);
}

std::string checked_host(std::string_view text) {
    // ServerAddress holds an IPv6 address bare, so the brackets go here and url() puts them back:
    // "[::1]" is kept as "::1". Only the characters are checked; the dot is let through for forms
    // that end in dotted IPv4 digits.
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        text = text.substr(1, text.size() - 2);
        for (const char c : text) {
            const bool hex =
                (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            if (!hex && c != ':' && c != '.') {
                throw StoreUrlError("STORE_URL: the host is no IPv6 address");
            }
        }
        // "[]" gives the loop above nothing to refuse, so the empty host is caught here.
        if (text.empty()) {
            throw StoreUrlError("STORE_URL has no host");
        }
        return std::string(text);
    }
    return checked_name(text, "host");
}

int checked_port(std::string_view text) {
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // from_chars stops at the first character that is no digit: "5432x" yields 5432 with end at
    // the x, hence the comparison of end. A number too large for an int comes back as an error,
    // and "-1" is parsed but fails the range.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || port < 1 ||
        port > 65535) {
        throw StoreUrlError("STORE_URL: the port must be a number from 1 to 65535");
    }
    return port;
}

// The settings after '?': each key once, no other keys, values libpq and the connect
// options string take as they are.
void read_settings(std::string_view query, ServerAddress& address) {
    // Takes one pair off the front in each round: "sslmode=require&sslrootcert=ca.pem" gives the
    // first pair, then the second, then an empty query that ends the loop. A single '&' at the
    // very end is accepted, while an empty pair before another one has an empty key and is
    // refused.
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const std::size_t equals = pair.find('=');
        const std::string_view key = pair.substr(0, equals);
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
        // The empty field is what tells that a key has not been seen. Neither setting accepts an
        // empty value, so a repeated key finds its field filled and falls through to the refusal
        // below.
        if (key == "sslmode" && address.sslmode.empty()) {
            if (value != "require" && value != "verify-ca" && value != "verify-full") {
                throw StoreUrlError("STORE_URL: sslmode must be require, verify-ca or verify-full");
            }
            address.sslmode = value;
        } else if (key == "sslrootcert" && address.sslrootcert.empty()) {
            if (value.empty() || value.find_first_of(" \t\r\n;'\"\\#") != std::string_view::npos) {
                throw StoreUrlError(
                    "STORE_URL: sslrootcert must be a file's path without blanks, quotes or ';'");
            }
            address.sslrootcert = value;
        } else {
            throw StoreUrlError(
                "STORE_URL: only sslmode and sslrootcert, once each, may follow the database "
                "name");
        }
    }
}

}  // namespace

std::string ServerAddress::url() const {
    // A checked host name cannot hold a colon, so a colon here means IPv6. Without the brackets
    // the port could not be told from the address: "::1" with port 5432 is written as
    // "[::1]:5432".
    const bool ipv6 = host.find(':') != std::string::npos;
    std::string text = "postgresql://" + user + "@" + (ipv6 ? "[" + host + "]" : host) + ":" +
                       std::to_string(port) + "/" + database;
    if (!sslmode.empty()) {
        text += "?sslmode=" + sslmode;
    }
    if (!sslrootcert.empty()) {
        // The first setting written follows '?', a second one '&', so the separator depends on
        // whether sslmode was there.
        text += (sslmode.empty() ? "?" : "&") + std::string("sslrootcert=") + sslrootcert;
    }
    return text;
}

ServerAddress parse_store_url(std::string_view url) {
    std::string_view rest = url;
    bool scheme_found = false;
    for (const std::string_view scheme : {"postgresql://", "postgres://"}) {
        if (rest.starts_with(scheme)) {
            rest.remove_prefix(scheme.size());
            scheme_found = true;
            break;
        }
    }
    if (!scheme_found) {
        throw StoreUrlError("STORE_URL must start with postgresql://");
    }
    // With no slash, substr() takes the whole rest as the authority. The missing database name is
    // reported only further down, after the password check.
    const std::size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    // The last '@' ends the user part. With "me:a@b@host" everything before "host" is looked at
    // for a colon, so a password that itself holds an '@' is still noticed.
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) {
        throw StoreUrlError("STORE_URL has no user (postgresql://user@host:port/dbname)");
    }
    // Checked before anything else is said about the URL, so no message shows the password.
    if (authority.substr(0, at).find(':') != std::string_view::npos) {
        throw StoreUrlError(
            "STORE_URL must not hold a password; keep it in the keyring (service ewaybill, key "
            "STORE_URL) or in ~/.pgpass");
    }
    ServerAddress address;
    address.user = checked_name(authority.substr(0, at), "user");
    std::string_view host_port = authority.substr(at + 1);
    const std::size_t bracket = host_port.rfind(']');
    const std::size_t colon = host_port.rfind(':');
    // A colon inside the brackets belongs to the address: "[::1]" has no port, "[::1]:5433" has
    // one. Without a port the default of ServerAddress stays. An IPv6 address without brackets
    // loses its last group to the port here, and checked_host() then refuses the colons that are
    // left.
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        address.port = checked_port(host_port.substr(colon + 1));
        host_port = host_port.substr(0, colon);
    }
    address.host = checked_host(host_port);
    if (slash == std::string_view::npos) {
        throw StoreUrlError("STORE_URL has no database name");
    }
    std::string_view database = rest.substr(slash + 1);
    if (database.find('#') != std::string_view::npos) {
        throw StoreUrlError("STORE_URL: nothing but its settings may follow the database name");
    }
    // The settings are cut off before the name is checked, since '?' is no name character. An
    // empty name, as in "host/?sslmode=require", is still refused below.
    if (const std::size_t question = database.find('?'); question != std::string_view::npos) {
        read_settings(database.substr(question + 1), address);
        database = database.substr(0, question);
    }
    address.database = checked_name(database, "database name");
    return address;
}

StoreLocation::StoreLocation(std::filesystem::path file) : file_(std::move(file)) {}

StoreLocation::StoreLocation(ServerAddress server, std::optional<std::string> password)
    : server_(std::move(server)), password_(std::move(password)) {}

std::string StoreLocation::place() const {
    // Whether server_ is set is what tells the two kinds apart; the file's constructor leaves it
    // empty.
    return server_ ? server_->url() : file_.string();
}

StoreLocation store_location(const std::optional<std::string>& store_url,
                             const std::filesystem::path& default_file) {
    // Blank means spaces and tabs alone. They are not trimmed from other text, so a URL with a
    // leading blank fails the scheme test.
    if (!store_url || store_url->find_first_not_of(" \t") == std::string::npos) {
        return StoreLocation(default_file);
    }
    return StoreLocation(parse_store_url(*store_url));
}

}  // namespace store
