#pragma once

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace platform {

// Folders and files for their owner's eyes only: the data folder and the pages saved for
// diagnosis hold the taxpayer's data.

// Creates `folder` with mode 0700 (its missing parents as usual). An existing folder is left
// as it is; anything else in its place is an error (not_a_directory). Answers whether it was
// created; a failure sets `error`.
bool create_private_folder(const std::filesystem::path& folder, std::error_code& error);

// The same, and an existing folder (not a symbolic link to one) is made its owner's alone too.
void make_private_folder(const std::filesystem::path& folder, std::error_code& error);

// A new file with mode 0600, open for writing. Answers nullptr with errno set when it cannot
// be created, also when the name is taken: an existing file never changes hands.
std::FILE* create_private_file(const std::filesystem::path& file);

}  // namespace platform
