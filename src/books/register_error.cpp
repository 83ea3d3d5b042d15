#include "books/register_error.h"

namespace books {

RegisterError::RegisterError(const std::filesystem::path& file, const std::string& place,
                             const std::string& problem)
    : std::runtime_error(file.string() + ", " + place + ": " + problem) {}

RegisterError::RegisterError(const std::filesystem::path& file, const std::string& problem)
    : std::runtime_error(file.string() + ": " + problem) {}

}  // namespace books
