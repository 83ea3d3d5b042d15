#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace harvest {

// The date chunks of a run whose every attempt failed, and how the run's end reports them.
class ChunkFailures {
  public:
    void add(const std::string& direction, const std::string& start, const std::string& end);
    bool empty() const { return failed_.empty(); }
    std::size_t count() const { return failed_.size(); }

    // The ERROR record that lists each failed family and date chunk.
    std::string record() const;
    // The last status of the run.
    std::string final_status() const;

  private:
    struct Failed {
        std::string direction, start, end;
    };
    std::vector<Failed> failed_;
};

inline constexpr const char* completed_status = "Download Completed Successfully!";
inline constexpr const char* harvest_stopped_status = "Download stopped with errors. See the log.";
inline constexpr const char* workbook_failed_status =
    "Download finished with errors: the Excel workbook could not be written. See the log.";
inline constexpr const char* books_failed_status =
    "Download Completed Successfully, but the books could not be reconciled. See the log.";

}  // namespace harvest
