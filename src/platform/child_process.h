#pragma once

#include <sys/types.h>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// A program started in its own process group, with no console and no terminal input,
// its standard output and error going to one file. Not copyable; moving hands it on.
class ChildProcess {
  public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ~ChildProcess();  // reaps the process if it has ended; never kills it

    // Throws std::system_error when the program cannot be started.
    static ChildProcess start(const std::vector<std::string>& argv,
                              const std::filesystem::path& output_file);

    pid_t pid() const { return pid_; }
    bool running();
    // Asks the process group to end (SIGTERM), or ends it at once (SIGKILL).
    void terminate();
    void kill();
    // True once the process has ended within the limit.
    bool wait_for(std::chrono::milliseconds limit);
    // Exit status once ended (-1 while running or unknown).
    int exit_status() const { return status_; }

  private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = -1;
    void reap(int wait_status);
};

}  // namespace platform
