#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "webdriver/chrome_options.h"
#include "webdriver/locator.h"

namespace webdriver {

class Service;
class HttpClient;

// One W3C WebDriver session. Usable from any thread, one request at a time;
// quit() from another thread makes a request in flight fail, never hang.
class Session {
  public:
    // Opens a session on the driver of `service`, which the session then owns
    // and stops on quit(). Throws SessionNotCreated / TransportError / Error.
    static std::unique_ptr<Session> open(std::shared_ptr<Service> service,
                                         const ChromeOptions& options);
    ~Session();

    void navigate(const std::string& url);
    std::string current_url();

    ElementRef find(const Locator& locator);                   // NoSuchElement when none
    std::vector<ElementRef> find_all(const Locator& locator);  // possibly empty
    void click(const ElementRef& element);
    void send_keys(const ElementRef& element, const std::string& text);
    void clear(const ElementRef& element);
    bool is_displayed(const ElementRef& element);
    bool is_enabled(const ElementRef& element);
    Size size(const ElementRef& element);
    std::string screenshot_png(const ElementRef& element);  // decoded PNG bytes

    // Runs a page script; arguments may hold element references (see element_arg).
    nlohmann::json execute_script(const std::string& script,
                                  const nlohmann::json& arguments = nlohmann::json::array());
    static nlohmann::json element_arg(const ElementRef& element);

    std::string alert_text();  // NoSuchAlert when none is open
    void accept_alert();
    void set_window_rect(int x, int y, int width, int height);

    // Ends the session and stops its driver; errors are thrown but the driver is stopped anyway.
    void quit();
    const std::string& id() const { return session_id_; }

    // Runs one command of the table with its path parameters (sessionId is added)
    // and JSON body; answers the "value" of the reply.
    nlohmann::json execute(const std::string& command, const nlohmann::json& parameters = {},
                           const nlohmann::json& body = nlohmann::json::object());

  private:
    Session(std::shared_ptr<Service> service, std::unique_ptr<HttpClient> http,
            std::string session_id);
    std::shared_ptr<Service> service_;
    std::unique_ptr<HttpClient> http_;
    std::string session_id_;
};

}  // namespace webdriver
