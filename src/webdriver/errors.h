#pragma once

#include <stdexcept>
#include <string>

namespace webdriver {

// Every failure of the client. code() is the W3C error code ("no such element", ...),
// or "transport" for a request that never got an answer.
class Error : public std::runtime_error {
  public:
    Error(std::string code, const std::string& message);
    const std::string& code() const { return code_; }

  private:
    std::string code_;
};

class NoSuchElement : public Error {
    using Error::Error;
};
class StaleElementReference : public Error {
    using Error::Error;
};
class NoSuchAlert : public Error {
    using Error::Error;
};
class UnexpectedAlertOpen : public Error {
    using Error::Error;
};
class Timeout : public Error {
    using Error::Error;
};
class SessionNotCreated : public Error {
    using Error::Error;
};
class InvalidSessionId : public Error {
    using Error::Error;
};
// The driver could not be reached; the text carries the operating system's
// words, so a refused connection reads "Connection refused".
class TransportError : public Error {
    using Error::Error;
};
// A request cut at the end of the time that a RequestTimeLimit gave it.
class RequestTimedOut : public TransportError {
    using TransportError::TransportError;
};

// Throws the subclass that matches a W3C error code (Error for unknown codes).
[[noreturn]] void throw_for_code(const std::string& code, const std::string& message);

}  // namespace webdriver
