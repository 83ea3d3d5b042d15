#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "webdriver/browser.h"
#include "webdriver/chrome_options.h"
#include "webdriver/locator.h"

namespace webdriver {

class Service;
class HttpClient;

// One W3C WebDriver session. Usable from any thread, one request at a time;
// quit() from another thread makes a request in flight fail, never hang.
class Session final : public Browser {
  public:
    // Opens a session on the driver of `service`, which the session then owns
    // and stops on quit(). Throws SessionNotCreated / TransportError / Error.
    static std::unique_ptr<Session> open(std::shared_ptr<Service> service,
                                         const ChromeOptions& options);
    ~Session() override;

    void navigate(const std::string& url) override;
    std::string current_url() override;

    ElementRef find(const Locator& locator) override;
    std::vector<ElementRef> find_all(const Locator& locator) override;
    void click(const ElementRef& element) override;
    void send_keys(const ElementRef& element, const std::string& text) override;
    void clear(const ElementRef& element) override;
    bool is_displayed(const ElementRef& element) override;
    bool is_enabled(const ElementRef& element) override;
    Size size(const ElementRef& element) override;
    std::string property(const ElementRef& element, const std::string& name) override;
    std::string screenshot_png(const ElementRef& element) override;
    std::string page_source() override;
    std::string page_screenshot_png() override;

    using Browser::execute_script;
    nlohmann::json execute_script(const std::string& script,
                                  const nlohmann::json& arguments) override;

    std::string alert_text() override;
    void accept_alert() override;
    void set_window_rect(int x, int y, int width, int height) override;
    void set_timeouts(std::chrono::milliseconds page_load,
                      std::chrono::milliseconds script) override;
    void delete_all_cookies() override;

    // Ends the session and stops its driver; errors are thrown but the driver is stopped anyway.
    void quit() override;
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
