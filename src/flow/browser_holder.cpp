#include "flow/browser_holder.h"

#include <stdexcept>

#include "webdriver/browser.h"

namespace flow {

std::shared_ptr<webdriver::Browser> BrowserHolder::session() const {
    std::lock_guard lock(mutex_);
    return driver_;
}

void BrowserHolder::set(std::shared_ptr<webdriver::Browser> session) {
    std::lock_guard lock(mutex_);
    driver_ = std::move(session);
    own_browser_ = false;
}

std::shared_ptr<webdriver::Browser> BrowserHolder::require() const {
    auto current = session();
    if (!current) {
        throw std::runtime_error("no browser session");
    }
    return current;
}

void BrowserHolder::replace(std::shared_ptr<webdriver::Browser> session, bool own_browser) {
    std::lock_guard lock(mutex_);
    // Dropping the last reference would stop its driver, and with it the Chrome it launched.
    if (driver_ && driver_ != session) {
        let_go_.push_back(driver_);
    }
    driver_ = std::move(session);
    own_browser_ = own_browser;
}

bool BrowserHolder::downloads_on_script_clicks() const {
    std::lock_guard lock(mutex_);
    return own_browser_;
}

void BrowserHolder::let_go(std::shared_ptr<webdriver::Browser> session) {
    std::lock_guard lock(mutex_);
    if (session) {
        let_go_.push_back(std::move(session));
    }
}

void BrowserHolder::quit_session() noexcept {
    if (const std::shared_ptr<webdriver::Browser> current = session()) {
        try {
            current->quit();
        } catch (...) {
            // Ending anyway: the drivers are stopped next.
        }
    }
}

}  // namespace flow
