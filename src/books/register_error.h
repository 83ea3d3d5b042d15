#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace books {

// A register that cannot be read: names the file, the place in it when there is one ("line 7",
// "cell B7"), and what was expected there.
class RegisterError : public std::runtime_error {
  public:
    RegisterError(const std::filesystem::path& file, const std::string& place,
                  const std::string& problem);
    RegisterError(const std::filesystem::path& file, const std::string& problem);
};

}  // namespace books
