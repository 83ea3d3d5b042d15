#pragma once

#include <chrono>
#include <string>

namespace platform {

// Opens a TCP connection to an IPv4 address and closes it at once. True only when
// the connection was accepted within `limit`; refused, timed out or any other failure is false.
bool tcp_port_open(const std::string& ipv4_address, int port, std::chrono::milliseconds limit);

}  // namespace platform
