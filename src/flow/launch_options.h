#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace keyring {
class PasswordStore;
}
namespace portal {
class BrowserLauncher;
class Pauser;
}  // namespace portal

// How the application object is started: the program uses the defaults; in-process tests
// build the window without the worker, the event loop or the real exit, and script the browser.
struct LaunchOptions {
    bool start_worker = true;
    bool run_event_loop = true;
    // Replaces the immediate process exit of close_window and of the run-file failures.
    std::function<void(int)> exit_process;
    // Answers the error dialogs in tests instead of showing them.
    std::function<void(const std::string& title, const std::string& text)> show_error;
    // Every fixed pause and the clock of every wait; sleeping ones when not given.
    std::shared_ptr<portal::Pauser> pauser;
    // The port probe and the opening of sessions; ChromeDriver when not given.
    std::shared_ptr<portal::BrowserLauncher> launcher;
    // Told, on the GUI thread, each status text and progress value as the window takes it.
    std::function<void(const std::string&)> on_status;
    std::function<void(int)> on_progress;
    // The system keyring's passwords; the Secret Service when not given.
    std::shared_ptr<keyring::PasswordStore> password_store;
    // The time that names the pages saved for diagnosis and stamps the record's fetches; the
    // system clock when not given.
    std::function<std::chrono::system_clock::time_point()> wall_clock;
};
