/*
 * Turns signals into bytes in a pipe so that ordinary code can deal with them: the handler writes
 * the signal's number, and take() or wait() reads it back later. The handler finds the pipe
 * through a file-wide atomic, which is set before the handlers go in and cleared after they come
 * out. wake() sends the byte 0 through the same pipe, which is no signal's number.
 */
#include "platform/termination_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace platform {

namespace {

constexpr int caught[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> pipe_write_end{-1};

void on_signal(int signal) {
    // write() may change errno while the interrupted code is still about to read its own.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds a signal that will end the run.
    [[maybe_unused]] const ssize_t written = ::write(pipe_write_end.load(), &number, 1);
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals() {
    int ends[2];
    // Both ends are non-blocking: a full pipe cannot stall the handler, and take() stops once the
    // pipe is empty.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe for the signals");
    }
    read_end_ = ends[0];
    write_end_ = ends[1];
    pipe_write_end = write_end_;
    struct sigaction action = {};
    action.sa_handler = &on_signal;
    sigemptyset(&action.sa_mask);
    // Interrupted calls go on: the run ends through the event loop, not where it was.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i) {
        ::sigaction(caught[i], &action, &earlier_[i]);
    }
}

TerminationSignals::~TerminationSignals() {
    // The earlier handlers come back before the pipe closes; otherwise a late signal would write
    // to a closed or reused descriptor.
    for (int i = 0; i < 3; ++i) {
        ::sigaction(caught[i], &earlier_[i], nullptr);
    }
    pipe_write_end = -1;
    ::close(write_end_);
    ::close(read_end_);
}

std::vector<int> TerminationSignals::take() {
    std::vector<int> signals;
    unsigned char buffer[16];
    ssize_t got;
    while ((got = ::read(read_end_, buffer, sizeof buffer)) > 0) {
        signals.insert(signals.end(), buffer, buffer + got);
    }
    return signals;
}

int TerminationSignals::wait() {
    pollfd watch{.fd = read_end_, .events = POLLIN, .revents = 0};
    while (true) {
        const int ready = ::poll(&watch, 1, -1);
        // poll() is not restarted after a handler, even with SA_RESTART, so a signal caught here
        // first shows up as EINTR and its byte is read on the next round.
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0 || (watch.revents & POLLIN) == 0) {
            return 0;
        }
        unsigned char number = 0;
        // If take() emptied the pipe in the meantime, this read gets nothing and the wait goes on.
        if (::read(read_end_, &number, 1) == 1) {
            return number;
        }
    }
}

void TerminationSignals::wake() {
    const unsigned char none = 0;
    [[maybe_unused]] const ssize_t written = ::write(write_end_, &none, 1);
}

void end_by_signal(int signal) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);  // a signal whose default is to go on
}

std::string signal_name(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "signal " + std::to_string(signal);
    }
}

}  // namespace platform
