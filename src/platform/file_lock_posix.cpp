#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/file_lock.h"

namespace platform {

namespace {
constexpr std::intptr_t kNone = -1;
}

std::optional<FileLock> FileLock::try_lock(const std::filesystem::path& file) {
    const int fd =
        ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "cannot open " + file.string());
    }
    // One made by an older version, or under a loose umask, is made its owner's alone too.
    struct stat status {};
    if (::fstat(fd, &status) == 0 && (status.st_mode & 0777) != (S_IRUSR | S_IWUSR)) {
        ::fchmod(fd, S_IRUSR | S_IWUSR);
    }
    // flock belongs to the open file, not the process, so a second open in this process is
    // refused too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            return std::nullopt;
        }
        throw std::system_error(error, std::generic_category(), "cannot lock " + file.string());
    }
    return FileLock(fd);
}

bool FileLock::still_at(const std::filesystem::path& file) const {
    struct stat held {};
    struct stat there {};
    return handle_ != kNone && ::fstat(static_cast<int>(handle_), &held) == 0 &&
           ::lstat(file.c_str(), &there) == 0 && held.st_dev == there.st_dev &&
           held.st_ino == there.st_ino;
}

FileLock::FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, kNone);
    }
    return *this;
}

FileLock::~FileLock() {
    release();
}

void FileLock::release() noexcept {
    if (handle_ != kNone) {
        ::close(static_cast<int>(handle_));  // closing the file drops its lock
        handle_ = kNone;
    }
}

}  // namespace platform
