/*
 * Holds one temporary name for the life of the object: the constructor takes it, and a successful
 * rename or a discard takes it off the list. The caller of create() fills and closes the file
 * before it is renamed. After a failed rename the file stays until discard() or the destructor
 * removes it.
 */
#include "harvest/output/replacing_file.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "harvest/output/temporary_files.h"
#include "platform/private_files.h"

namespace harvest {

// target_ is declared before temporary_, so it is already set when the temporary name is made from
// it.
ReplacingFile::ReplacingFile(std::filesystem::path target)
    : target_(std::move(target)), temporary_(begin_temporary_file(target_)) {}

ReplacingFile::~ReplacingFile() {
    if (!committed_) {
        discard();
    }
}

std::FILE* ReplacingFile::create() {
    // The name is this process's: anything under it is a leftover of an earlier process that
    // had the same id.
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
    return platform::create_private_file(temporary_);
}

std::error_code ReplacingFile::rename_into_place() {
    std::error_code error;
    std::filesystem::rename(temporary_, target_, error);
    committed_ = !error;
    if (committed_) {
        end_temporary_file(temporary_);
    }
    return error;
}

void ReplacingFile::commit() {
    if (const std::error_code error = rename_into_place()) {
        throw std::runtime_error("cannot rename the finished file into place: " + error.message());
    }
}

// This may run twice, as when ReplacementFile::fail comes before the destructor; the second time
// finds neither file nor list entry.
void ReplacingFile::discard() {
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
    end_temporary_file(temporary_);
}

}  // namespace harvest
