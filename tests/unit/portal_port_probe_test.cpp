#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/port_probe.h"

namespace {

using std::chrono::milliseconds;

// A loopback socket bound to a port of the system's choosing.
class LoopbackSocket {
  public:
    LoopbackSocket() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound_ =
            fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        socklen_t length = sizeof address;
        if (bound_ && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~LoopbackSocket() { close(); }
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;
    bool listen(int backlog = 4) { return ::listen(fd_, backlog) == 0; }
    // Starts a handshake without waiting for it, so a full queue cannot block the test.
    void connect_nonblocking(int port) {
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    int port() const { return port_; }

  private:
    int fd_;
    bool bound_ = false;
    int port_ = 0;
};

TEST(PortProbe, OpenOnlyWhileSomethingListens) {
    LoopbackSocket socket;
    ASSERT_GT(socket.port(), 0);
    // Bound but not listening: the connection is refused.
    EXPECT_FALSE(platform::tcp_port_open("127.0.0.1", socket.port(), milliseconds(500)));
    ASSERT_TRUE(socket.listen());
    EXPECT_TRUE(platform::tcp_port_open("127.0.0.1", socket.port(), milliseconds(500)));
    const int port = socket.port();
    socket.close();
    EXPECT_FALSE(platform::tcp_port_open("127.0.0.1", port, milliseconds(500)));
}

// A listener whose accept queue is full drops new handshakes: the probe must give
// up at its limit instead of waiting for the kernel's own connect time-out.
TEST(PortProbe, UnansweredHandshakeIsClosed) {
    LoopbackSocket socket;
    ASSERT_TRUE(socket.listen(0));
    std::vector<LoopbackSocket> queued(3);
    for (auto& client : queued) {
        client.connect_nonblocking(socket.port());
    }
    EXPECT_FALSE(platform::tcp_port_open("127.0.0.1", socket.port(), milliseconds(300)));
}

TEST(PortProbe, UnusableTargetsAreClosed) {
    EXPECT_FALSE(platform::tcp_port_open("not an address", 80, milliseconds(500)));
    EXPECT_FALSE(platform::tcp_port_open("127.0.0.1", 0, milliseconds(500)));
    EXPECT_FALSE(platform::tcp_port_open("127.0.0.1", 70000, milliseconds(500)));
}

}  // namespace
