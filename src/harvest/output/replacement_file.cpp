/*
 * Writes a target's new content through a C stream into the temporary file that place_ names, and
 * turns failed calls into exceptions. The order is write, finish, commit, and commit finishes by
 * itself when that was not done. A failure closes the stream and removes the temporary file, so a
 * later write or finish fails too.
 */
#include "harvest/output/replacement_file.h"

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

namespace harvest {

ReplacementFile::ReplacementFile(std::filesystem::path target) : place_(std::move(target)) {
    // errno is cleared so that an old value is not reported as the reason; EIO stands in when the
    // call sets none.
    errno = 0;
    file_.reset(place_.create());
    if (!file_) {
        fail("Cannot create", errno ? errno : EIO);
    }
    std::setvbuf(file_.get(), nullptr, _IONBF, 0);
}

// The file closes before its place removes the temporary name.
ReplacementFile::~ReplacementFile() {
    file_.reset();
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

void ReplacementFile::finish() {
    if (!file_) {
        fail("Cannot write", EIO);
    }
    errno = 0;
    // fclose ends the stream even when it fails, so the pointer gives it up first and cannot close
    // it again.
    const int closed = std::fclose(file_.release());
    if (closed != 0) {
        fail("Cannot write", errno ? errno : EIO);
    }
    finished_ = true;
}

void ReplacementFile::commit() {
    if (!finished_) {
        finish();
    }
    if (const std::error_code error = place_.rename_into_place()) {
        fail("Cannot replace", error.value());
    }
}

void ReplacementFile::fail(const char* what, int error) {
    // The temporary file goes at once, so a caller that goes on leaves nothing behind.
    file_.reset();
    place_.discard();
    throw std::runtime_error(std::string(what) + " " + place_.target().string() + ": " +
                             std::system_category().message(error));
}

}  // namespace harvest
