/*
 * Starts a program with posix_spawnp and follows it by its process id until it ends. start
 * prepares the redirections, the process group and the arguments; running polls without blocking
 * and, through reap, records how the process ended. terminate, kill and wait_for ask running
 * first, so they act on a fresh state. An exit status therefore appears only after one of these
 * calls has noticed the end.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

namespace platform {

// The source is left with -1, so its destructor and its signal calls do nothing to the process
// handed on.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), ended_(other.ended_), status_(other.status_) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        pid_ = std::exchange(other.pid_, -1);
        ended_ = other.ended_;
        status_ = other.status_;
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !ended_) {
        running();  // reaps a zombie, leaves a live process alone
    }
}

ChildProcess ChildProcess::start(const std::vector<std::string>& argv,
                                 const std::filesystem::path& output_file) {
    if (argv.empty()) {
        throw std::system_error(EINVAL, std::generic_category(), "empty command line");
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The actions run in the order they were added: standard output must already point to the file
    // when it is copied to standard error.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // Its own group, so that ending it reaches what it started and not us.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means the child's own process id becomes the group id, which is why terminate and
    // kill can signal -pid_.
    posix_spawnattr_setpgroup(&attributes, 0);

    // The pointers refer to the strings in argv, which outlive the call, and the list must end
    // with a null pointer.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    pid_t pid = -1;
    // Searches PATH for a bare name and returns the error number itself instead of setting errno.
    const int error = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        throw std::system_error(error, std::generic_category(), "cannot start " + argv[0]);
    }
    ChildProcess child;
    child.pid_ = pid;
    return child;
}

void ChildProcess::reap(int wait_status) {
    ended_ = true;
    // A normal exit gives its own code, a signal 128 plus its number: SIGKILL, 9, gives 137.
    status_ = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

bool ChildProcess::running() {
    if (pid_ <= 0 || ended_) {
        return false;
    }
    int wait_status = 0;
    const pid_t result = waitpid(pid_, &wait_status, WNOHANG);
    if (result == pid_) {
        reap(wait_status);
        return false;
    }
    if (result < 0) {
        // status_ keeps its -1 here, as the exit status cannot be learned.
        ended_ = true;  // not our child any more (already reaped elsewhere)
        return false;
    }
    return true;
}

void ChildProcess::terminate() {
    // Checked first because the system may give the id of a reaped process to another one.
    if (running()) {
        ::kill(-pid_, SIGTERM);
    }
}

void ChildProcess::kill() {
    if (running()) {
        ::kill(-pid_, SIGKILL);
    }
}

bool ChildProcess::wait_for(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The end is tested before the deadline, so a limit of 0 still checks once. The 20 ms sleep
    // can carry the wait slightly past the limit.
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace platform
