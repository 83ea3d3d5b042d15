// The client's cost for a cheap command (current address) against a bare libcurl
// request to the same driver and session.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "webdriver/chrome_options.h"
#include "webdriver/service.h"
#include "webdriver/session.h"

namespace {

// Benchmark functions receive only a State, so the session and its address reach them through
// these two variables. main fills both before it runs the benchmarks; client_current_url
// dereferences the pointer without a check.
std::unique_ptr<webdriver::Session> session;
std::string session_url;

// libcurl may deliver one body in several calls, so each call appends. Returning less than the
// full byte count would make libcurl fail the transfer.
size_t collect(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

void client_current_url(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(session->current_url());
    }
}
// Real time is measured because the work is mostly waiting for the driver, which this process's
// CPU time would leave out.
BENCHMARK(client_current_url)->MinTime(2.0)->UseRealTime();

void raw_curl_current_url(benchmark::State& state) {
    // One handle serves all iterations, so its setup stays outside the timed loop and libcurl can
    // reuse the connection.
    CURL* curl = curl_easy_init();
    const std::string url = session_url + "/url";
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    for (auto _ : state) {
        // collect only appends; without this the body would grow with each iteration.
        body.clear();
        if (curl_easy_perform(curl) != CURLE_OK) {
            state.SkipWithError("request failed");
            break;
        }
        benchmark::DoNotOptimize(body);
    }
    curl_easy_cleanup(curl);
}
BENCHMARK(raw_curl_current_url)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("webdriver-bench-" + std::to_string(::getpid()));
    // The folder exists and HOME points to it before the Service is made, so processes started
    // later with this environment inherit it.
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);

    auto service = std::make_shared<webdriver::Service>("/usr/bin/chromedriver");
    webdriver::ChromeOptions options;
    for (const char* argument :
         {"--headless=new", "--disable-gpu", "--disable-dev-shm-usage", "--no-first-run",
          "--disable-background-networking", "--disable-component-update", "--disable-sync"}) {
        options.add_argument(argument);
    }
    session = webdriver::Session::open(service, options);
    session->navigate("data:text/html,<p>bench</p>");
    session_url = service->url() + "/session/" + session->id();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    session->quit();
    session.reset();
    std::filesystem::remove_all(home);
    return 0;
}
