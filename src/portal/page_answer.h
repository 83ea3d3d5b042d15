#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "portal/page_primitives.h"
#include "portal/pauser.h"
#include "webdriver/locator.h"

namespace webdriver {
class Browser;
}

namespace portal {

// What the page shows now, read in one script.
struct PageState {
    // document.readyState is "complete" and no ASP.NET asynchronous post-back is under way.
    bool ready = false;
    // The values of the first inputs that the two XPaths given find, if any.
    std::optional<std::string> from, to;
    // Something matches the result XPath given.
    bool result = false;
    // The portal's login page (see is_login_page), and matches of the two further XPaths.
    bool login = false;
    bool first_match = false, second_match = false;
    // Since the last one-script press (see press_in_one_script), the page or what the press
    // replaces has been replaced; true on a page that was never pressed.
    bool gone = false;
};
struct PageLooks {
    std::string from, to, result, first, second;  // XPaths; an empty one is not looked for
};
PageState read_page_state(webdriver::Browser& driver, const PageLooks& looks = {});

// A condition the last look has already answered, such as an element seen clickable before a
// scroll, which changes neither: it costs no command.
PageCondition already_answered(std::string what);
// The page has loaded and no post-back is under way.
PageCondition page_ready(webdriver::Browser& driver, std::string what);
// The element is displayed and enabled.
PageCondition clickable(webdriver::Browser& driver, const webdriver::ElementRef& element,
                        std::string what);
// The input's value reads back as `text`.
PageCondition holds_text(webdriver::Browser& driver, const webdriver::ElementRef& element,
                         std::string text, std::string what);

// The page's answer to one action, such as a click. Made just before the action, it keeps the
// page's root element and its result area (the first match of `result_area_xpath`, when given
// and present); after the action, settle() waits until the page has answered. An alert always
// counts as the answer. With fixed pauses it keeps nothing and settle() only pauses.
class PageAnswer {
  public:
    PageAnswer(webdriver::Browser& driver, Pauser& pauser, std::string result_area_xpath = {});
    // Made after a one-script press, which marked the page itself; `alert` is the one the
    // press met, if any.
    static PageAnswer after_press(webdriver::Browser& driver, Pauser& pauser,
                                  std::optional<std::string> alert);
    // The page carries the press's mark, so that a page-state look tells whether it has gone.
    bool marked() const { return marked_; }

    // The fixed pause, or a wait until an alert is open or `answered` holds.
    void settle(double seconds, const std::string& what, const std::function<bool()>& answered);
    // The page before the action has gone: its root or result area is stale, or, where it had
    // no result area, one has appeared.
    bool page_gone();
    // The alert of the answer: accepted now, or the one the driver had to dismiss while a
    // command of the wait ran (its text taken from the driver's error).
    AlertAnswer take_alert();

  private:
    struct Marked {};
    PageAnswer(webdriver::Browser& driver, Pauser& pauser, Marked);
    bool alert_open();
    // True when a driver error came with an alert now open: the alert cut into the command.
    bool alert_opened_under(const std::exception& error);
    bool is_stale(const webdriver::ElementRef& element);

    webdriver::Browser& driver_;
    Pauser& pauser_;
    std::string result_area_xpath_;
    std::optional<webdriver::ElementRef> root_;
    std::optional<webdriver::ElementRef> result_area_;
    std::optional<std::string> dismissed_alert_;
    bool marked_ = false;
};

// The alert text that the driver's "unexpected alert open" error carries, if it names one.
std::optional<std::string> alert_text_of(const std::string& unexpected_alert_error);

}  // namespace portal
