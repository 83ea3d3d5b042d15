/*
 * Serves fixed HTML pages to a browser from a background thread, on a loopback port the system
 * picks. Routes are registered and the port is bound before that thread starts, so url() works
 * once the constructor returns. The /slow route holds its answer back until the server is
 * destroyed or about a minute passes, which gives tests a load that doesn't finish.
 */
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace webdriver::testing_pages {

// Small pages on a loopback port, one handler per route.
class PageServer {
  public:
    PageServer() {
        page("/form", R"html(<!DOCTYPE html><title>form</title>
<input id="name" value="old">
<input id='say "hi"' value="quoted">
<input id="off" disabled value="disabled">
<button id="go" onclick="document.getElementById('out').textContent = 'clicked'">Go</button>
<div id="out"></div>
<ul><li>one</li><li class="x">two</li><li class="x">three</li></ul>
<p id="doomed">to be removed</p>
<span id="hidden" style="display:none">hidden</span><span id="shown">shown</span>)html");
        page("/box", R"html(<!DOCTYPE html><body style="margin:0">
<div id="box" style="position:absolute; left:20px; top:30px; width:123px; height:45px;
 background:rgb(200,0,0)"></div></body>)html");
        page("/alert", R"html(<!DOCTYPE html>
<button id="open" onclick="setTimeout(() => alert('Hello alert'), 0)">Open</button>)html");
        page("/late", R"html(<!DOCTYPE html><script>
setTimeout(() => { const b = document.createElement('button'); b.id = 'late';
  b.textContent = 'late'; document.body.appendChild(b); }, 700);
</script><body></body>)html");
        server_.Get("/slow", [this](const httplib::Request&, httplib::Response& response) {
            ++slow_requests;
            // At most 6000 pauses of 10 ms, about 60 seconds.
            for (int i = 0; i < 6000 && !released_; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            response.set_content("<p>late</p>", "text/html");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~PageServer() {
        // Set before the stop, so that a waiting /slow handler leaves within about 10 ms and
        // doesn't hold up the join.
        released_ = true;
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Raised before the handler starts waiting; adds up over the server's life.
    std::atomic<int> slow_requests{0};

  private:
    void page(const std::string& path, std::string html) {
        // Captures the text by value, since the handler outlives this call.
        server_.Get(path, [html](const httplib::Request&, httplib::Response& response) {
            response.set_content(html, "text/html; charset=utf-8");
        });
    }
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<bool> released_{false};
};

}  // namespace webdriver::testing_pages
