/*
 * Sends HTTP requests through libcurl and returns the status and body, or throws when no answer
 * came. HttpClient keeps one curl handle for all its send calls, and mutex_ lets one request at a
 * time use it; send_once works on a handle of its own. Both go through configure for the fixed
 * options and perform for the transfer. close only raises closed_, which send checks before
 * transmitting and libcurl's progress callback polls during the transfer, so another thread can
 * end a request under way.
 */
#include "webdriver/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <system_error>

#include "webdriver/errors.h"
#include "webdriver/request_time_limit.h"

namespace webdriver {

namespace {

void init_curl_once() {
    // The initialiser of a function's static runs once even when several threads arrive together,
    // so curl_global_init is not repeated.
    static const bool initialised = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)initialised;
}

// libcurl may call this many times for one body, with data that has no terminating zero. Returning
// anything but the full byte count would make it fail the transfer.
size_t append_body(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// A non-zero answer makes curl_easy_perform return CURLE_ABORTED_BY_CALLBACK. The flag is atomic
// because close may set it from another thread.
int abort_when_closed(void* closed, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(closed)->load() ? 1 : 0;
}

curl_slist* json_headers() {
    curl_slist* headers =
        curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8");
    // No "Expect: 100-continue" round trip for larger bodies.
    return curl_slist_append(headers, "Expect:");
}

// The handle keeps a pointer to `headers`, not a copy, so the list must outlive every request made
// with it.
void configure(CURL* curl, curl_slist* headers, std::chrono::milliseconds timeout) {
    // Keeps libcurl from using signals for its timeouts, which is unsafe in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");  // loopback only, whatever the environment says
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &append_body);
}

// `bounded`: the request's time limit is a RequestTimeLimit's, so running out of it is the
// caller's wait ending, not a driver that has gone.
HttpResponse perform(CURL* curl, const std::string& method, const std::string& url,
                     const std::string& body, const std::atomic<bool>* closed,
                     bool bounded = false) {
    HttpResponse response;
    char error_text[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    // A reused handle remembers its last method, so both branches set CUSTOMREQUEST: without the
    // reset, a POST after a DELETE would go out as DELETE. The body is sent only for POST, and
    // libcurl reads it in place, so it must live until the transfer ends.
    if (method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method == "GET" ? nullptr : method.c_str());
    }
    if (closed != nullptr) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &abort_when_closed);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, closed);
        // libcurl calls the progress function only when NOPROGRESS is off.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    const CURLcode result = curl_easy_perform(curl);
    // error_text is local to this call while the handle may live on, so the pointer must not stay
    // behind.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    if (result != CURLE_OK) {
        if (result == CURLE_ABORTED_BY_CALLBACK) {
            throw TransportError("transport",
                                 method + " " + url + ": abandoned, the session was quit");
        }
        if (result == CURLE_OPERATION_TIMEDOUT && bounded) {
            throw RequestTimedOut("transport", method + " " + url + ": no answer within " +
                                                   "the time the wait had left");
        }
        long os_errno = 0;
        curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &os_errno);
        std::string message = method + " " + url + ": ";
        message += error_text[0] != '\0' ? error_text : curl_easy_strerror(result);
        // libcurl says "Couldn't connect to server"; callers look for the OS's "Connection
        // refused".
        if (os_errno != 0) {
            message += ": " + std::system_category().message(static_cast<int>(os_errno));
        }
        throw TransportError("transport", message);
    }
    // An HTTP error status is not a failure here: the caller gets it in the response.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

}  // namespace

HttpClient::HttpClient(std::string base_url, std::chrono::milliseconds timeout)
    : base_url_(std::move(base_url)), timeout_(timeout) {
    init_curl_once();
    handle_ = curl_easy_init();
    headers_ = json_headers();
    if (handle_ == nullptr || headers_ == nullptr) {
        throw Error("transport", "cannot set up an HTTP client");
    }
    configure(static_cast<CURL*>(handle_), static_cast<curl_slist*>(headers_), timeout_);
}

HttpClient::~HttpClient() {
    // The handle goes first, since it still points to the header list.
    curl_easy_cleanup(static_cast<CURL*>(handle_));
    curl_slist_free_all(static_cast<curl_slist*>(headers_));
}

HttpResponse HttpClient::send(const std::string& method, const std::string& path,
                              const std::string& body) {
    const std::string url = base_url_ + path;
    const auto refuse = [&] {
        throw TransportError("transport", method + " " + url + ": the session was quit");
    };
    if (closed_) {
        refuse();
    }
    const std::optional<std::chrono::milliseconds> left = RequestTimeLimit::left();
    const auto out_of_time = [&] {
        throw RequestTimedOut("transport",
                              method + " " + url + ": not sent, the wait's time is up");
    };
    // Locked below, because the wait for the connection is either unlimited or cut at the time
    // left.
    std::unique_lock lock(mutex_, std::defer_lock);
    if (!left) {
        lock.lock();
    } else if (*left <= std::chrono::milliseconds::zero() || !lock.try_lock_for(*left)) {
        // Another thread's request holds the connection past the wait's end.
        out_of_time();
    }
    // Checked again, as close may have been called while this thread waited for the lock.
    if (closed_) {
        refuse();
    }
    // The time left once the connection is ours.
    const std::optional<std::chrono::milliseconds> now_left = RequestTimeLimit::left();
    // Zero must not reach CURLOPT_TIMEOUT_MS, where it means no timeout at all.
    if (now_left && *now_left <= std::chrono::milliseconds::zero()) {
        out_of_time();
    }
    // With 10 s left, 4 s spent waiting for the lock and a timeout_ of 60 s, the request gets 6000
    // ms and is bounded. The option is set on every call, so a short limit does not carry over to
    // the next one.
    const bool bounded = now_left && *now_left < timeout_;
    curl_easy_setopt(static_cast<CURL*>(handle_), CURLOPT_TIMEOUT_MS,
                     static_cast<long>(bounded ? now_left->count() : timeout_.count()));
    busy_ = true;
    // Clears busy_ even when perform throws. Being declared after `lock`, it is destroyed first,
    // so it cannot wipe out the flag of the next request.
    struct Idle {
        std::atomic<bool>& busy;
        ~Idle() { busy = false; }
    } idle{busy_};
    return perform(static_cast<CURL*>(handle_), method, url, body, &closed_, bounded);
}

bool HttpClient::close() {
    // True only for the call that closed the client. It does not wait for a running request to
    // stop.
    return !closed_.exchange(true);
}

HttpResponse HttpClient::send_once(const std::string& method, const std::string& url,
                                   const std::string& body, std::chrono::milliseconds timeout) {
    init_curl_once();
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(),
                                                                   &curl_easy_cleanup);
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(json_headers(),
                                                                              &curl_slist_free_all);
    if (!curl || !headers) {
        throw Error("transport", "cannot set up an HTTP client");
    }
    configure(curl.get(), headers.get(), timeout);
    // Replaces configure's fixed 5000 ms: a timeout of 2000 ms also limits connecting to 2000,
    // while one of 30000 leaves it at 5000.
    curl_easy_setopt(
        curl.get(), CURLOPT_CONNECTTIMEOUT_MS,
        static_cast<long>(
            std::min<std::chrono::milliseconds>(timeout, std::chrono::milliseconds(5000)).count()));
    // With no closed flag and `bounded` left false, close cannot cut this request, and a timeout
    // is thrown as a plain TransportError.
    return perform(curl.get(), method, url, body, nullptr);
}

}  // namespace webdriver
