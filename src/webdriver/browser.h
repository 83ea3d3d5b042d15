#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "webdriver/locator.h"

namespace webdriver {

// What the flow asks of a browser session. Session speaks it to ChromeDriver; a test
// can put a scripted browser in its place.
class Browser {
  public:
    virtual ~Browser() = default;

    virtual void navigate(const std::string& url) = 0;
    virtual std::string current_url() = 0;

    virtual ElementRef find(const Locator& locator) = 0;  // NoSuchElement when none
    virtual std::vector<ElementRef> find_all(const Locator& locator) = 0;  // possibly empty
    virtual void click(const ElementRef& element) = 0;
    virtual void send_keys(const ElementRef& element, const std::string& text) = 0;
    virtual void clear(const ElementRef& element) = 0;
    virtual bool is_displayed(const ElementRef& element) = 0;
    virtual bool is_enabled(const ElementRef& element) = 0;
    virtual Size size(const ElementRef& element) = 0;
    // The element's DOM property as text ("" when it has none), e.g. an input's "value".
    virtual std::string property(const ElementRef& element, const std::string& name) = 0;
    virtual std::string screenshot_png(const ElementRef& element) = 0;  // decoded PNG bytes

    // The document as the browser holds it now, serialised.
    virtual std::string page_source() = 0;
    // The whole visible page, as PNG bytes.
    virtual std::string page_screenshot_png() = 0;

    // Runs a page script; arguments may hold element references (see element_arg).
    virtual nlohmann::json execute_script(const std::string& script,
                                          const nlohmann::json& arguments) = 0;
    nlohmann::json execute_script(const std::string& script) {
        return execute_script(script, nlohmann::json::array());
    }
    // An element as a script argument.
    static nlohmann::json element_arg(const ElementRef& element);

    virtual std::string alert_text() = 0;  // NoSuchAlert when none is open
    virtual void accept_alert() = 0;
    virtual void set_window_rect(int x, int y, int width, int height) = 0;
    // How long the driver lets a page load and a script run before it answers "timeout".
    virtual void set_timeouts(std::chrono::milliseconds page_load,
                              std::chrono::milliseconds script) = 0;
    // Ends the portal's session in this browser: every cookie of the page's site goes.
    virtual void delete_all_cookies() = 0;

    // Ends the session; errors are thrown but the session is over anyway.
    virtual void quit() = 0;
};

}  // namespace webdriver
