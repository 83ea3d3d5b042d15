/*
 * Writes a file under a temporary name and renames it over the target once it is closed without
 * error. Any failure goes through fail(), which closes and removes the temporary file before it
 * throws; later writes then find file_ null and throw too.
 */
#include "harvest/replacement_file.h"

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

namespace harvest {

namespace {

// For out/a.csv the first name is out/.a.csv.part0. The same directory keeps the rename within one
// file system, and the counter separates writers in this process.
std::filesystem::path temporary_beside(const std::filesystem::path& path) {
    static std::atomic<unsigned> counter{0};
    auto name = "." + path.filename().string() + ".part" + std::to_string(counter++);
    return path.parent_path() / name;
}

}  // namespace

ReplacementFile::ReplacementFile(std::filesystem::path target)
    : target_(std::move(target)), temporary_(temporary_beside(target_)) {
    // The C standard does not oblige fopen to set errno, so a zero left here becomes EIO.
    errno = 0;
    file_.reset(std::fopen(temporary_.string().c_str(), "wb"));
    if (!file_) {
        fail("Cannot create", errno ? errno : EIO);
    }
    std::setvbuf(file_.get(), nullptr, _IONBF, 0);
}

ReplacementFile::~ReplacementFile() {
    if (!committed_) {
        file_.reset();
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
}

void ReplacementFile::write(std::string_view bytes) {
    if (!file_) {
        fail("Cannot write", EIO);
    }
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) {
        fail("Cannot write", errno ? errno : EIO);
    }
}

void ReplacementFile::commit() {
    if (!file_) {
        fail("Cannot write", EIO);
    }
    errno = 0;
    // release() comes first because a stream must not be closed twice, even when fclose fails.
    const int closed = std::fclose(file_.release());
    if (closed != 0) {
        fail("Cannot write", errno ? errno : EIO);
    }
    std::error_code ec;
    std::filesystem::rename(temporary_, target_, ec);
    if (ec) {
        fail("Cannot replace", ec.value());
    }
    committed_ = true;
}

void ReplacementFile::fail(const char* what, int error) {
    // The temporary file goes at once, so a caller that goes on leaves nothing behind.
    file_.reset();
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
    throw std::runtime_error(std::string(what) + " " + target_.string() + ": " +
                             std::system_category().message(error));
}

}  // namespace harvest
