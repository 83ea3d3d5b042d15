#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

// An exclusive lock on a file between processes, and between two holders in one process. It
// is held while the object lives, by no thread in particular, and the system drops it when the
// process ends however it ends. Linux uses flock; a Windows port would use LockFileEx with
// LOCKFILE_FAIL_IMMEDIATELY on a handle of its own.
class FileLock {
  public:
    // Creates the file for its owner alone (0600) when missing and takes its lock without
    // waiting: nothing when someone else holds it. A symbolic link in the file's place is not
    // followed: std::system_error, as for a file that cannot be opened.
    static std::optional<FileLock> try_lock(const std::filesystem::path& file);

    // Whether the locked file is still the one at `file`: once it is removed or replaced,
    // another holder can lock the new file there.
    bool still_at(const std::filesystem::path& file) const;

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    ~FileLock();

  private:
    explicit FileLock(std::intptr_t handle) : handle_(handle) {}
    void release() noexcept;

    std::intptr_t handle_;  // the open file: a descriptor here, a HANDLE on Windows
};

}  // namespace platform
