#pragma once

#include <stdexcept>

namespace store {

// The record cannot be opened, read or written; the text says why, for one warning.
class StoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace store
