#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "platform/child_process.h"

namespace webdriver {

// A ChromeDriver process of ours on a free loopback port.
class Service {
  public:
    explicit Service(std::filesystem::path executable);
    ~Service();  // stops the driver
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Starts the process and polls GET /status until it is ready; throws Error
    // (with the tail of the driver's output) when it died or never answered.
    void start(std::chrono::milliseconds limit = std::chrono::seconds(20));
    // GET /shutdown, then terminate, then kill, waiting for each; then its output file goes.
    // Safe to call twice. A driver busy with a long command answers late: give it a short
    // polite_limit.
    void stop(std::chrono::milliseconds polite_limit = std::chrono::seconds(5));
    bool running();
    std::string url() const;  // http://127.0.0.1:PORT
    int port() const { return port_; }

    // Stops every service this process started that still runs.
    static void stop_all_started();

  private:
    std::filesystem::path executable_;
    std::filesystem::path output_file_;
    int port_ = 0;
    std::mutex mutex_;
    platform::ChildProcess process_;
    std::string output_tail() const;
    void end_process(std::chrono::milliseconds polite_limit);
    void remove_output_file();
};

}  // namespace webdriver
