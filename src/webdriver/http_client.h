#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

namespace webdriver {

struct HttpResponse {
    long status = 0;
    std::string body;
};

// JSON over HTTP to one driver, on one kept-alive connection. One request at a
// time: a second caller waits. close() cuts a request in flight and refuses later ones.
// Transport failures throw TransportError carrying the operating system's text. A request
// sent under a RequestTimeLimit waits and runs no longer than it allows (RequestTimedOut).
class HttpClient {
  public:
    explicit HttpClient(std::string base_url,
                        std::chrono::milliseconds timeout = std::chrono::seconds(330));
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    HttpResponse send(const std::string& method, const std::string& path,
                      const std::string& body = {});
    // True the first time only.
    bool close();
    bool closed() const { return closed_; }
    // True while a request is on its way.
    bool busy() const { return busy_; }
    const std::string& base_url() const { return base_url_; }

    // One request on a connection of its own, for when the kept one may be busy.
    static HttpResponse send_once(const std::string& method, const std::string& url,
                                  const std::string& body, std::chrono::milliseconds timeout);

  private:
    std::string base_url_;
    std::chrono::milliseconds timeout_;
    std::timed_mutex mutex_;
    void* handle_ = nullptr;   // CURL*
    void* headers_ = nullptr;  // curl_slist*
    std::atomic<bool> closed_{false};
    std::atomic<bool> busy_{false};
};

}  // namespace webdriver
