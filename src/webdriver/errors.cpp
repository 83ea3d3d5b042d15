#include "webdriver/errors.h"

#include <functional>
#include <map>
#include <string>

namespace webdriver {

Error::Error(std::string code, const std::string& message)
    : std::runtime_error(message.empty() ? code : message), code_(std::move(code)) {}

namespace {

template <typename E>
[[noreturn]] void raise(const std::string& code, const std::string& message) {
    throw E(code, message);
}

using Thrower = void (*)(const std::string&, const std::string&);

// Only the codes a caller branches on get a class of their own.
const std::map<std::string, Thrower>& error_table() {
    static const std::map<std::string, Thrower> table = {
        {"no such element", &raise<NoSuchElement>},
        {"stale element reference", &raise<StaleElementReference>},
        {"no such alert", &raise<NoSuchAlert>},
        {"unexpected alert open", &raise<UnexpectedAlertOpen>},
        {"timeout", &raise<Timeout>},
        {"script timeout", &raise<Timeout>},
        {"session not created", &raise<SessionNotCreated>},
        {"invalid session id", &raise<InvalidSessionId>},
        {"transport", &raise<TransportError>},
    };
    return table;
}

}  // namespace

void throw_for_code(const std::string& code, const std::string& message) {
    // ChromeDriver answers an element of a document that has just been replaced with this
    // inspector error instead of "stale element reference".
    if (code == "unknown error" &&
        message.find("Node with given id does not belong to the document") != std::string::npos) {
        raise<StaleElementReference>(code, message);
    }
    const auto& table = error_table();
    if (const auto it = table.find(code); it != table.end()) {
        it->second(code, message);
    }
    throw Error(code, message);
}

}  // namespace webdriver
