#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "webdriver/browser.h"
#include "webdriver/locator.h"

// A browser session whose pages a test writes out: each page is an address and a list of
// elements in document order, each found by the locators the program uses for it. Clicks
// run the element's reaction, which may show another page or open an alert. It follows
// the WebDriver rules the flow relies on: an element of an earlier page is stale, a command
// other than an alert one meets an open alert with "unexpected alert open" and dismisses
// it, and a browser that has gone away refuses every connection.
namespace flowtest {

struct Element {
    std::string name;  // how the browser's action log names it
    std::vector<webdriver::Locator> locators;
    bool displayed = true;
    bool enabled = true;
    bool refuses_keys = false;  // typing fails, as on a read-only input
    // Another element lies over its centre once a script has scrolled it to the top of the
    // view (a fixed header): only the driver's click, which scrolls it elsewhere, reaches it.
    bool covered = false;
    webdriver::Size size{120, 24};
    unsigned colour = 0x008080;  // what its screenshot shows, as 0xRRGGBB
    std::string value;           // what typing or a script left in it
    std::function<void()> on_click;
};

class ScriptedBrowser final : public webdriver::Browser {
  public:
    // A new page: every element of the page before, its root included, goes stale.
    void show(const std::string& url, std::vector<Element> elements);
    // Puts `element` in place of the element named `name` (or at the end when there is none),
    // as a script that rewrites part of the page does: only that element goes stale.
    void replace(const std::string& name, Element element);
    void remove(const std::string& name);
    // The page shown, under another address.
    void readdress(const std::string& url) { url_ = url; }
    // The address shown, read without a command.
    const std::string& address() const { return url_; }
    // The element of the current page with this name; fails the test when there is none.
    Element& element(const std::string& name);
    bool has_element(const std::string& name) const;
    void open_alert(const std::string& text) { alert_ = text; }
    bool alert_open() const { return alert_.has_value(); }
    // From now on every command fails as it does once ChromeDriver has gone.
    void go_unreachable() { unreachable_ = true; }

    // The time of the test's clock, and a way to let it pass (a click that waits for the page
    // it loads); both are the fixture's pauser clock.
    std::function<std::chrono::milliseconds()> now = [] { return std::chrono::milliseconds(0); };
    std::function<void(std::chrono::milliseconds)> spend = [](std::chrono::milliseconds) {};
    // Runs `reaction` at the first command once `delay` has passed, as a page's own script
    // answering later.
    void later(std::chrono::milliseconds delay, std::function<void()> reaction);
    // What the page-state script reads: document.readyState and ASP.NET's post-back flag.
    bool loading = false;
    bool async_post_back = false;

    // The page a navigation shows; the address alone when this answers false.
    std::function<bool(const std::string& url)> on_navigate;
    // Run when the program deletes the cookies.
    std::function<void()> on_delete_cookies;
    // Run by the captcha's reload script.
    std::function<void()> on_captcha_reload;
    bool captcha_complete = true;
    bool screenshots_fail = false;
    // Commands ("current_url", "find", "click", ...) that fail with this text, as on a page
    // whose scripts broke the driver's answer.
    std::map<std::string, std::string> failing_commands;
    // Commands during which the page opens an alert with this text, once each: the command
    // then gets a null answer, as ChromeDriver gives one that an opening alert interrupts.
    std::map<std::string, std::string> alerts_opening_under;
    // Commands that fail once each with this text, as a page that loads too slowly.
    std::map<std::string, std::string> failing_once;
    // Run once each just before the named command, as a page's own script that acts then.
    std::map<std::string, std::function<void()>> before_command_once;
    // An alert that opens as the next command other than an alert one begins: the driver
    // reports it to that command as "unexpected alert open" and leaves it open.
    std::optional<std::string> alert_opening_at_next_command;

    // The one-script press meets faults and alerts as the command "press"; its inputs show as
    // "date NAME TEXT" and its click as "click NAME".
    // What the program did, one line each: "navigate URL", "click NAME", "type NAME TEXT",
    // "clear NAME", "date NAME TEXT", "fill NAME TEXT", "accept alert", "window X Y W H",
    // "delete cookies", "quit".
    std::vector<std::string> actions;
    // The elements that a script clicked, by name, in order.
    std::vector<std::string> script_clicks;
    bool quit_called() const { return quit_; }
    // The page-load and script limits the program set, if it set them.
    struct Timeouts {
        std::chrono::milliseconds page_load, script;
        bool operator==(const Timeouts&) const = default;
    };
    std::optional<Timeouts> timeouts;

    void navigate(const std::string& url) override;
    std::string current_url() override;
    webdriver::ElementRef find(const webdriver::Locator& locator) override;
    std::vector<webdriver::ElementRef> find_all(const webdriver::Locator& locator) override;
    void click(const webdriver::ElementRef& element) override;
    void send_keys(const webdriver::ElementRef& element, const std::string& text) override;
    void clear(const webdriver::ElementRef& element) override;
    bool is_displayed(const webdriver::ElementRef& element) override;
    bool is_enabled(const webdriver::ElementRef& element) override;
    webdriver::Size size(const webdriver::ElementRef& element) override;
    std::string property(const webdriver::ElementRef& element, const std::string& name) override;
    std::string screenshot_png(const webdriver::ElementRef& element) override;
    // The page as HTML: its address, then each element by name with what it holds, behind
    // the marker page_marker; values are written with character references, as browsers do.
    std::string page_source() override;
    // A PNG of page_screenshot_size.
    std::string page_screenshot_png() override;
    static constexpr const char* page_marker = "<!-- scripted browser page -->";
    static constexpr webdriver::Size page_screenshot_size{64, 48};
    using webdriver::Browser::execute_script;
    nlohmann::json execute_script(const std::string& script,
                                  const nlohmann::json& arguments) override;
    std::string alert_text() override;
    void accept_alert() override;
    void set_window_rect(int x, int y, int width, int height) override;
    void set_timeouts(std::chrono::milliseconds page_load,
                      std::chrono::milliseconds script) override;
    void delete_all_cookies() override;
    void quit() override;

  private:
    struct Placed {
        std::string ref;
        Element element;
    };
    // Every command but the alert ones and quit passes here first.
    void check_reachable(const char* command);
    void run_due_reactions();
    nlohmann::json page_state(const nlohmann::json& arguments);
    // The one-script press: fills inputs, then clicks a button and marks the page, or answers
    // the button for the driver's click.
    nlohmann::json press(const nlohmann::json& arguments);
    const Element* first_match(const std::string& xpath) const;
    void meet_open_alert(const char* command);
    Placed& placed(const webdriver::ElementRef& element);
    static bool matches(const Element& element, const webdriver::Locator& locator);

    std::string url_ = "about:blank";
    std::vector<Placed> page_;
    std::string root_ref_;
    struct Due {
        std::chrono::milliseconds at;
        std::function<void()> reaction;
    };
    std::vector<Due> due_;
    // The mark of the last one-script press on the page shown: what it would replace.
    struct PressMark {
        std::string area_ref;  // empty when nothing matched
        std::string replaced_xpath;
    };
    std::optional<PressMark> press_mark_;
    std::optional<std::string> alert_;
    bool unreachable_ = false;
    bool quit_ = false;
    int next_ref_ = 1;
};

// A locator for each of the program's XPaths in the list (menus, buttons).
std::vector<webdriver::Locator> xpaths(const std::vector<std::string>& expressions);

}  // namespace flowtest
