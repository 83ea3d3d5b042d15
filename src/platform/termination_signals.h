#pragma once

#include <csignal>
#include <string>
#include <vector>

namespace platform {

// SIGINT (Ctrl+C), SIGTERM and SIGHUP (the terminal or the session went away), caught while
// this object lives. The handler only writes the signal's number into a pipe, which is all a
// handler may safely do; the program watches fd() in its event loop and ends as it chooses.
// One object at a time; the handlers it replaced come back when it goes.
class TerminationSignals {
  public:
    TerminationSignals();  // throws std::system_error
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Readable once a signal has come.
    int fd() const { return read_end_; }
    // The signals caught and not yet taken, oldest first; never blocks.
    std::vector<int> take();
    // Blocks until a signal comes and returns it; 0 once the object is going away or wake()
    // was called.
    int wait();
    // Makes a wait() under way, or the next one, answer 0.
    void wake();

  private:
    int read_end_ = -1;
    int write_end_ = -1;
    struct sigaction earlier_[3] = {};
};

// Ends the process as `signal` does when nothing catches it, so that a shell sees the signal.
[[noreturn]] void end_by_signal(int signal);

// "SIGTERM", or "signal N" for one without a name here.
std::string signal_name(int signal);

}  // namespace platform
