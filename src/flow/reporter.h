#pragma once

#include <functional>
#include <string>

#include "flow/status_sink.h"

namespace flow {

class ProgressWindow;

// The status sink of the program: each text and value is posted to the window with what
// surrounds it, and told to the tests' listeners once the window has taken it.
class Reporter final : public StatusSink {
  public:
    // What surrounds a step's text, asked at each status from the part that owns it.
    struct Sources {
        std::function<std::string()> heading;      // a line above the step's text, or nothing
        std::function<std::string()> lines_below;  // each line after a "\n", or nothing
        // The account's value as the run's one bar shows it.
        std::function<int(int)> bar_value;
    };

    Reporter(ProgressWindow& window, std::function<void(const std::string&)> on_status,
             std::function<void(int)> on_progress);
    void read_from(Sources sources) { sources_ = std::move(sources); }

    void updateStatus(const std::string& text) override;
    void updateStatusAndRaise(const std::string& text) override;
    void updateProgressBar(int value) override;

  private:
    ProgressWindow& window_;
    std::function<void(const std::string&)> on_status_;
    std::function<void(int)> on_progress_;
    Sources sources_;
};

}  // namespace flow
