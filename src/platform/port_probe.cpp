/*
 * Probes TCP ports through short-lived sockets. One function starts a connection and waits for its
 * outcome until a deadline; the other binds port 0 and reads back the port the kernel assigned.
 * Both keep their descriptor in a small owner that closes it on each way out, a throw included.
 */
#include "platform/port_probe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace platform {

namespace {

// Not copyable, since two owners would close the same number twice, and the second close could hit
// a descriptor opened in between.
class SocketHandle {
  public:
    explicit SocketHandle(int fd) : fd_(fd) {}
    ~SocketHandle() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

bool tcp_port_open(const std::string& ipv4_address, int port, std::chrono::milliseconds limit) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // The range check covers the cast above, which would turn 65616 into port 80. A host name such
    // as localhost is not resolved and gives false.
    if (port <= 0 || port > 65535 ||
        inet_pton(AF_INET, ipv4_address.c_str(), &address.sin_addr) != 1) {
        return false;
    }
    SocketHandle socket_fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket_fd.get() < 0) {
        return false;
    }
    // A non-blocking connect lets poll() hold the time limit.
    if (::connect(socket_fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
        0) {
        return true;
    }
    if (errno != EINPROGRESS) {
        return false;
    }
    pollfd waiting{socket_fd.get(), POLLOUT, 0};
    int ready = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        // Worked out anew for each poll, so interruptions cannot stretch the limit: of 500 ms, 300
        // remain after a signal at 200. Past the deadline it is held at 0, because a negative
        // timeout would wait forever.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        ready = ::poll(&waiting, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) {
        return false;
    }
    // Writable only means that the attempt is over; SO_ERROR tells how, with 0 for connected and,
    // for instance, ECONNREFUSED for refused.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket_fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        return false;
    }
    return error == 0;
}

int free_loopback_port() {
    SocketHandle socket_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket_fd.get() < 0) {
        throw std::system_error(errno, std::generic_category(), "socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(socket_fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(socket_fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot find a free port");
    }
    return ntohs(address.sin_port);
}

}  // namespace platform
