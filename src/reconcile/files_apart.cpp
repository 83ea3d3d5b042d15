/*
 * Refuses a run whose output would land on another of its files, by comparing paths in pairs and
 * throwing on the first clash.
 */
#include "reconcile/files_apart.h"

#include <system_error>

namespace reconcile {

namespace {

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    // When both exist, the file system decides, which also catches hard links that the path text
    // can't show.
    if (std::filesystem::exists(a, error) && std::filesystem::exists(b, error)) {
        const bool same = std::filesystem::equivalent(a, b, error);
        return same && !error;
    }
    // For a file not yet there, weakly_canonical resolves the part of the path that exists and
    // normalises the rest.
    const auto resolved_a = std::filesystem::weakly_canonical(std::filesystem::absolute(a), error);
    const auto resolved_b = std::filesystem::weakly_canonical(std::filesystem::absolute(b), error);
    return !error && resolved_a == resolved_b;
}

void check(const RoleFile& output, const RoleFile& other) {
    if (same_file(output.path, other.path)) {
        throw SameFileError(output.path.string() + " (" + output.role + ") and " +
                            other.path.string() + " (" + other.role +
                            ") are the same file; nothing was written");
    }
}

}  // namespace

void check_files_apart(const std::vector<RoleFile>& outputs, const std::vector<RoleFile>& inputs) {
    for (std::size_t o = 0; o < outputs.size(); ++o) {
        // Starting at o + 1 takes each pair of outputs once and never an output with itself;
        // inputs aren't compared with each other.
        for (std::size_t other = o + 1; other < outputs.size(); ++other) {
            check(outputs[o], outputs[other]);
        }
        for (const RoleFile& input : inputs) {
            check(outputs[o], input);
        }
    }
}

}  // namespace reconcile
