/*
 * Runs a ChromeDriver child process from launch to removal of its output file. start picks a port,
 * launches the process and polls it until it reports ready; stop asks it to shut down and then
 * uses signals. Each Service enters itself in a registry shared by the process, which
 * stop_all_started walks. A service's own mutex makes start, stop and running wait for one
 * another. The registry mutex is taken before a service's mutex where both are held, and that
 * order must stay.
 */
#include "webdriver/service.h"

#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

#include "platform/port_probe.h"
#include "webdriver/errors.h"
#include "webdriver/http_client.h"
#include "webdriver/protocol.h"

namespace webdriver {

namespace {

// Guards the set returned by registry(); hold it for every access.
std::mutex registry_mutex;
std::set<Service*>& registry() {
    static std::set<Service*> services;
    return services;
}

// An Error counts as "not ready yet", so start simply tries again.
bool answers_ready(const std::string& url) {
    try {
        const HttpResponse response = HttpClient::send_once(
            "GET", url + protocol::command("status").path, {}, std::chrono::milliseconds(1000));
        const nlohmann::json value = protocol::unwrap_response(response.status, response.body);
        return value.value("ready", false);
    } catch (const Error&) {
        return false;
    }
}

}  // namespace

Service::Service(std::filesystem::path executable) : executable_(std::move(executable)) {
    std::lock_guard lock(registry_mutex);
    registry().insert(this);
}

// Leaves the registry first, so stop_all_started cannot reach an object that is being destroyed.
// The inner scope frees the registry lock before the slow stop.
Service::~Service() {
    {
        std::lock_guard lock(registry_mutex);
        registry().erase(this);
    }
    stop();
}

// The error_code overload reports failure without throwing, and a file already gone is no error,
// so repeated calls do no harm.
void Service::remove_output_file() {
    std::error_code ignored;
    if (!output_file_.empty()) {
        std::filesystem::remove(output_file_, ignored);
    }
}

// Holds port 0 until start has chosen one.
std::string Service::url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

bool Service::running() {
    std::lock_guard lock(mutex_);
    return process_.running();
}

void Service::start(std::chrono::milliseconds limit) {
    std::lock_guard lock(mutex_);
    if (process_.running()) {
        return;
    }
    port_ = platform::free_loopback_port();
    // Must come before output_file_ is replaced, or the path of an earlier run's file would be
    // lost.
    remove_output_file();
    output_file_ =
        std::filesystem::temp_directory_path() /
        ("chromedriver-" + std::to_string(::getpid()) + "-" + std::to_string(port_) + ".log");
    try {
        process_ = platform::ChildProcess::start(
            {executable_.string(), "--port=" + std::to_string(port_)}, output_file_);
    } catch (const std::system_error& error) {
        throw Error("driver not started", "cannot start ChromeDriver \"" + executable_.string() +
                                              "\": " + error.code().message());
    }
    // The deadline is checked after a failed probe, so even a zero limit gets one try, and a slow
    // probe can carry start past the limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!answers_ready(url())) {
        // An early exit is reported at once instead of using up the limit.
        if (!process_.running()) {
            throw Error("driver not started",
                        "ChromeDriver \"" + executable_.string() + "\" exited with status " +
                            std::to_string(process_.exit_status()) + ": " + output_tail());
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            const std::string tail = output_tail();
            process_.kill();
            process_.wait_for(std::chrono::seconds(2));
            throw Error("driver not started", "ChromeDriver \"" + executable_.string() +
                                                  "\" did not answer on " + url() + ": " + tail);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void Service::stop(std::chrono::milliseconds polite_limit) {
    std::lock_guard lock(mutex_);
    end_process(polite_limit);
    // Read only while it starts; removed here too, since the program may then end at once,
    // without the destructor.
    remove_output_file();
}

// The caller holds mutex_. polite_limit counts twice, for the request and for the exit, so the 5 s
// default can take about 5 + 5 + 3 + 3 = 16 s.
void Service::end_process(std::chrono::milliseconds polite_limit) {
    if (!process_.running()) {
        return;
    }
    try {
        HttpClient::send_once("GET", url() + protocol::command("shutdown").path, {}, polite_limit);
    } catch (const Error&) {
        // it may be past answering; the signals below still end it
    }
    if (process_.wait_for(polite_limit)) {
        return;
    }
    process_.terminate();
    if (process_.wait_for(std::chrono::seconds(3))) {
        return;
    }
    process_.kill();
    process_.wait_for(std::chrono::seconds(3));
}

void Service::stop_all_started() {
    // Held for the whole loop: a destructor on another thread waits at its erase, so the pointers
    // stay valid.
    std::lock_guard lock(registry_mutex);
    for (Service* service : registry()) {
        service->stop();
    }
}

// A file that cannot be opened reads as empty and gives "(no output)". From 2500 bytes the last
// 2000 are kept, after "...".
std::string Service::output_tail() const {
    std::ifstream file(output_file_, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    std::string text = content.str();
    constexpr std::size_t tail_size = 2000;
    if (text.size() > tail_size) {
        text = "..." + text.substr(text.size() - tail_size);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text.empty() ? "(no output)" : text;
}

}  // namespace webdriver
