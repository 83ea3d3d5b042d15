#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace reconcile {

// A file and what it is to the command ("the workbook", "a books file").
struct RoleFile {
    std::filesystem::path path;
    std::string role;
};

// Two of the files are one: an output would be written over an input or another output.
class SameFileError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// Throws SameFileError naming both when an output is another output or an input: the same
// path, or one that resolves to it (a link, "..", another name of the same file).
void check_files_apart(const std::vector<RoleFile>& outputs, const std::vector<RoleFile>& inputs);

}  // namespace reconcile
