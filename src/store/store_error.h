#pragma once

#include <chrono>
#include <stdexcept>
#include <string>

namespace store {

// The record cannot be opened, read or written; the text says why, for one warning.
class StoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A fetch stamped earlier than the chunk's newest by more than the clocks may differ: the
// machine's clock is likely wrong, and the fetch is not recorded.
class StaleStamp : public StoreError {
  public:
    StaleStamp(std::chrono::sys_seconds stamp, std::chrono::sys_seconds newest)
        : StoreError("a fetch stamped before the chunk's newest one"),
          stamp(stamp),
          newest(newest) {}
    std::chrono::sys_seconds stamp;
    std::chrono::sys_seconds newest;
};

// Runs action with its errors naming the file or the server, so that the one warning made of
// them says which record failed.
template <typename Action>
auto naming_the_place(const std::string& place, Action action) -> decltype(action()) {
    try {
        return action();
    } catch (const StaleStamp&) {
        throw;  // the record is fine; the fetch alone is refused
    } catch (const StoreError& error) {
        throw StoreError("the record " + place + ": " + error.what());
    }
}

}  // namespace store
