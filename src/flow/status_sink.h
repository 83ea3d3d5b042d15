#pragma once

#include <string>

namespace flow {

// What the parts report to: the status line and the progress bar. A call only posts to the
// window, so any thread may make it; the in-process tests of a part put a recorder here.
class StatusSink {
  public:
    virtual ~StatusSink() = default;
    virtual void updateStatus(const std::string& text) = 0;
    // For a stop that waits for the person: the status, and the window raised above the
    // browser.
    virtual void updateStatusAndRaise(const std::string& text) = 0;
    // The account's value from 0 to 100.
    virtual void updateProgressBar(int value) = 0;
};

}  // namespace flow
