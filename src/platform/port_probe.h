#pragma once

#include <chrono>
#include <string>

namespace platform {

// Opens a TCP connection to an IPv4 address and closes it at once. True only when
// the connection was accepted within `limit`; refused, timed out or any other failure is false.
bool tcp_port_open(const std::string& ipv4_address, int port, std::chrono::milliseconds limit);

// A loopback port that was free a moment ago (the kernel's pick for port 0); nothing
// listens on it until someone binds it. Throws std::system_error when none can be had.
int free_loopback_port();

}  // namespace platform
