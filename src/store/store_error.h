#pragma once

#include <stdexcept>
#include <string>

namespace store {

// The record cannot be opened, read or written; the text says why, for one warning.
class StoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Runs action with its errors naming the file or the server, so that the one warning made of
// them says which record failed.
template <typename Action>
auto naming_the_place(const std::string& place, Action action) -> decltype(action()) {
    try {
        return action();
    } catch (const StoreError& error) {
        throw StoreError("the record " + place + ": " + error.what());
    }
}

}  // namespace store
