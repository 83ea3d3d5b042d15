#pragma once

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace harvest {

// A file written under a temporary name beside its target and renamed over the target once
// complete, so a failure never leaves a half-written file and an older file stays whole. The
// name is one of temporary_files.h, removed at the end of the process if still unfinished.
class ReplacingFile {
  public:
    explicit ReplacingFile(std::filesystem::path target);
    ~ReplacingFile();  // removes the temporary file unless committed
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& temporary() const { return temporary_; }
    // Creates the temporary file, for its owner's eyes only (0600): the files hold taxpayers'
    // rows. Answers nullptr with errno set when it cannot.
    std::FILE* create();
    // Renames the temporary file over the target; throws std::runtime_error with the reason.
    void commit();
    // The same, answering the system's error instead of throwing it.
    std::error_code rename_into_place();
    // Removes the temporary file now.
    void discard();

  private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    bool committed_ = false;
};

}  // namespace harvest
