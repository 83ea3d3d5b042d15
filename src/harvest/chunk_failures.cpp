/*
 * Collects failed date chunks in the order they are added and turns them into one log record and a
 * closing status text.
 */
#include "harvest/chunk_failures.h"

namespace harvest {

void ChunkFailures::add(const std::string& direction, const std::string& start,
                        const std::string& end) {
    failed_.push_back({direction, start, end});
}

std::string ChunkFailures::record() const {
    std::string text = "Failed date chunks (" + std::to_string(failed_.size()) + "):";
    // A space comes before the first entry and a semicolon before each later one, as in "(2): A 1
    // to 5; B 6 to 10".
    const char* separator = " ";
    for (const Failed& f : failed_) {
        text += separator + f.direction + " " + f.start + " to " + f.end;
        separator = "; ";
    }
    return text;
}

std::string ChunkFailures::final_status() const {
    if (failed_.empty()) {
        return completed_status;
    }
    return "Download finished with errors: " + std::to_string(failed_.size()) +
           " date chunk(s) failed. See the log.";
}

}  // namespace harvest
