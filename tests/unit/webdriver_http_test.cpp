/*
 * Exercises the HTTP client against a real server on the loopback address, and the driver service
 * against executables that cannot start or die at once. The LoopbackServer fixture runs the server
 * on its own thread. Its handlers and the tests share atomics: some tell a test that a request has
 * arrived, and release_ lets the slow handlers finish. Tests that need a request in flight wait
 * for the handler's signal before they act, so they do not depend on how fast threads start.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "platform/port_probe.h"
#include "webdriver/errors.h"
#include "webdriver/http_client.h"
#include "webdriver/request_time_limit.h"
#include "webdriver/service.h"
#include "webdriver/wait.h"

namespace webdriver {
namespace {

using namespace std::chrono_literals;

TEST(HttpClient, RefusedConnectionCarriesTheOperatingSystemText) {
    HttpClient client("http://127.0.0.1:" + std::to_string(platform::free_loopback_port()));
    try {
        client.send("GET", "/status");
        FAIL() << "no error";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.code(), "transport");
        EXPECT_NE(std::string(error.what()).find("Connection refused"), std::string::npos)
            << error.what();
    }
}

class LoopbackServer : public testing::Test {
  protected:
    void SetUp() override {
        server_.Get("/echo", [this](const httplib::Request& request, httplib::Response& response) {
            // Counts GET requests to /echo only. Tests use it to show that a request which failed
            // on the client's side did not reach the server.
            ++requests_;
            response.set_content("GET " + request.get_header_value("Content-Type"), "text/plain");
        });
        server_.Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content("POST " + request.body, "text/plain");
        });
        server_.Delete("/echo", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("DELETE", "text/plain");
        });
        server_.Get("/slow", [this](const httplib::Request&, httplib::Response& response) {
            in_slow_ = true;
            // Up to 500 steps of 10 ms, so 5 s at the longest; release_ ends it within one step.
            for (int i = 0; i < 500 && !release_; ++i) {
                std::this_thread::sleep_for(10ms);
            }
            response.set_content("late", "text/plain");
        });
        // A command the driver never answers (until the test ends, or 30 s).
        server_.Get("/never", [this](const httplib::Request&, httplib::Response& response) {
            ++in_never_;
            for (int i = 0; i < 3000 && !release_; ++i) {
                std::this_thread::sleep_for(10ms);
            }
            response.set_content("late", "text/plain");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // The socket listens from bind on, so requests queue until the loop runs.
    }
    void TearDown() override {
        // Must come before stop and join: the server's loop waits for handlers still running, and
        // /never could hold it for 30 s.
        release_ = true;
        server_.stop();
        thread_.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<int> requests_{0};
    std::atomic<bool> in_slow_{false};
    std::atomic<int> in_never_{0};
    std::atomic<bool> release_{false};
};

TEST_F(LoopbackServer, SendsEachMethodWithItsBodyOnOneHandle) {
    HttpClient client(base());
    // Going round three times puts a GET after a POST and a DELETE on the same handle, so a method
    // or body left over from the request before would show.
    for (int i = 0; i < 3; ++i) {
        const HttpResponse get = client.send("GET", "/echo");
        EXPECT_EQ(get.status, 200);
        EXPECT_EQ(get.body, "GET application/json; charset=utf-8");
        EXPECT_EQ(client.send("POST", "/echo", R"({"a":1})").body, R"(POST {"a":1})");
        EXPECT_EQ(client.send("DELETE", "/echo").body, "DELETE");
    }
    // A large body goes without an "Expect: 100-continue" pause.
    const std::string large(100000, 'x');
    EXPECT_EQ(client.send("POST", "/echo", large).body, "POST " + large);
    // A status such as 404 is an answer like any other and does not throw; TransportError is for
    // requests that got no answer.
    EXPECT_EQ(client.send("GET", "/nowhere").status, 404);
}

TEST_F(LoopbackServer, CloseCutsARequestInFlightAndRefusesLaterOnes) {
    HttpClient client(base());
    auto in_flight = std::async(std::launch::async, [&] { return client.send("GET", "/slow"); });
    // Closing before the handler runs would test a request not yet sent, not one in flight.
    while (!in_slow_) {
        std::this_thread::sleep_for(10ms);
    }
    const auto closed_at = std::chrono::steady_clock::now();
    // The first call reports that it closed the client, the second that there was nothing left to
    // close.
    EXPECT_TRUE(client.close());
    EXPECT_FALSE(client.close());
    EXPECT_THROW(in_flight.get(), TransportError);
    // Cut well before the server would have answered (5 s).
    EXPECT_LT(std::chrono::steady_clock::now() - closed_at, 2000ms);
    EXPECT_THROW(client.send("GET", "/echo"), TransportError);
    // The request sent after close was refused by the client itself and never came to the server.
    EXPECT_EQ(requests_, 0);
}

// The client's own time-out is 330 s; the wait's limit is what ends the look.
TEST_F(LoopbackServer, LookThatIsNeverAnsweredEndsTheWaitAtItsLimit) {
    HttpClient client(base());
    const auto started = std::chrono::steady_clock::now();
    try {
        poll_until(
            [&] {
                client.send("GET", "/never");
                return true;
            },
            300ms, 100ms, platform::Clock{}, "the page");
        FAIL() << "the look was answered";
    } catch (const Timeout& error) {
        EXPECT_NE(std::string(error.what()).find("waiting for the page"), std::string::npos)
            << error.what();
    }
    // The look gets at least 1 s; anything near the HTTP time-out would be the fault.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    // The look that was cut off was not sent a second time.
    EXPECT_EQ(in_never_, 1);
    // The cut connection is replaced for the next request.
    EXPECT_EQ(client.send("GET", "/echo").status, 200);
}

TEST_F(LoopbackServer, RequestWaitingBehindAnotherEndsAtItsLimit) {
    HttpClient client(base());
    auto unbounded = std::async(std::launch::async, [&] { return client.send("GET", "/never"); });
    // Once the handler has the first request, the client is busy and the next send has to wait
    // behind it.
    while (in_never_ == 0) {
        std::this_thread::sleep_for(10ms);
    }
    const auto started = std::chrono::steady_clock::now();
    {
        // The limit is in force for this scope only. The request already under way on the other
        // thread is not cut by it, as its answer further down shows.
        const RequestTimeLimit limit(300ms);
        EXPECT_THROW(client.send("GET", "/echo"), RequestTimedOut);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    // The waiting request gave up before it was sent.
    EXPECT_EQ(requests_, 0);
    release_ = true;
    EXPECT_EQ(unbounded.get().body, "late");
}

TEST(Service, MissingExecutableIsAClearError) {
    Service service("/nonexistent/chromedriver");
    try {
        service.start();
        FAIL() << "started";
    } catch (const Error& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("/nonexistent/chromedriver"), std::string::npos) << text;
        EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
    }
    EXPECT_FALSE(service.running());
}

TEST(Service, DriverThatDiesFailsFastWithTheTailOfItsOutput) {
    const std::filesystem::path script =
        std::filesystem::temp_directory_path() / ("fake-driver-" + std::to_string(::getpid()));
    {
        // The inner scope closes the file before it is run, as Linux refuses to execute a file
        // that is open for writing.
        std::ofstream file(script);
        // The script repeats its first argument and exits with 3, so the error text can prove both
        // that the port was passed on and that output and exit status were collected.
        file << "#!/bin/sh\necho \"cannot bind $1\"\nexit 3\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    Service service(script);
    const auto started = std::chrono::steady_clock::now();
    try {
        service.start(20s);
        FAIL() << "started";
    } catch (const Error& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("cannot bind --port=" + std::to_string(service.port())),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("status 3"), std::string::npos) << text;
    }
    // Far below the 20 s allowed for starting, so the exit itself must have been noticed, not the
    // limit waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    std::filesystem::remove(script);
}

}  // namespace
}  // namespace webdriver
