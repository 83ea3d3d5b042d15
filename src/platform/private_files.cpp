#include "platform/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace fs = std::filesystem;

namespace platform {

bool create_private_folder(const fs::path& folder, std::error_code& error) {
    const fs::file_status status = fs::status(folder, error);
    if (status.type() != fs::file_type::not_found) {
        if (!error && !fs::is_directory(status)) {
            error = std::make_error_code(std::errc::not_a_directory);
        }
        return false;
    }
    error.clear();
    if (const fs::path parent = folder.parent_path(); !parent.empty()) {
        fs::create_directories(parent, error);
        if (error) {
            return false;
        }
    }
    // The mode is given at creation, so the folder is never open to others, not even briefly.
    if (::mkdir(folder.c_str(), S_IRWXU) != 0) {
        error.assign(errno, std::generic_category());
        return false;
    }
    return true;
}

void make_private_folder(const fs::path& folder, std::error_code& error) {
    if (create_private_folder(folder, error) || error) {
        return;
    }
    // A symbolic link put in its place on purpose is used, but what it points at is not ours
    // to change.
    if (fs::is_directory(fs::symlink_status(folder, error))) {
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
    }
}

std::FILE* create_private_file(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* stream = ::fdopen(fd, "wb");
    if (stream == nullptr) {
        const int saved = errno;
        ::close(fd);
        ::unlink(file.c_str());
        errno = saved;
    }
    return stream;
}

}  // namespace platform
