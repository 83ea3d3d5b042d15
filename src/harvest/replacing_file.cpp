/*
 * Picks a hidden, numbered temporary name beside the target and later renames that file over it,
 * leaving the opening and writing to its user. Unless a rename succeeded, the destructor removes
 * the temporary file.
 */
#include "harvest/replacing_file.h"

#include <atomic>
#include <stdexcept>
#include <string>
#include <utility>

namespace harvest {

ReplacingFile::ReplacingFile(std::filesystem::path target) : target_(std::move(target)) {
    static std::atomic<unsigned> counter{0};
    std::string name = ".";
    name += target_.filename().string();
    name += ".part" + std::to_string(counter++);
    temporary_ = target_.parent_path() / name;
}

ReplacingFile::~ReplacingFile() {
    if (!committed_) {
        discard();
    }
}

// Reports failure without throwing, unlike commit(); committed_ then stays false, so another try
// is possible before destruction.
std::error_code ReplacingFile::rename_into_place() {
    std::error_code error;
    std::filesystem::rename(temporary_, target_, error);
    committed_ = !error;
    return error;
}

void ReplacingFile::commit() {
    if (const std::error_code error = rename_into_place()) {
        throw std::runtime_error("cannot rename the finished file into place: " + error.message());
    }
}

void ReplacingFile::discard() {
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
}

}  // namespace harvest
