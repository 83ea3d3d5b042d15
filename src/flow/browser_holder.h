#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "portal/portal_addresses.h"

namespace webdriver {
class Browser;
}

namespace flow {

// The one browser session (the `driver`) and the portal addresses it is used on. The session
// is copied out under a short lock, so close_window can end it from the GUI thread while a
// flow thread holds its own reference; the addresses are set and read by flow threads only.
class BrowserHolder {
  public:
    BrowserHolder() = default;
    BrowserHolder(const BrowserHolder&) = delete;
    BrowserHolder& operator=(const BrowserHolder&) = delete;

    std::shared_ptr<webdriver::Browser> session() const;
    void set(std::shared_ptr<webdriver::Browser> session);
    // The session a step drives; a step that finds none fails like a lost browser.
    std::shared_ptr<webdriver::Browser> require() const;
    // Puts a new session in place. The one it replaces is not quit: it stays referred to until
    // the process ends, so a browser the user had open stays open. `own_browser`: the program
    // launched it, with preferences of its own.
    void replace(std::shared_ptr<webdriver::Browser> session, bool own_browser = false);
    // The session held is of a browser the program launched, whose preferences let a page
    // download a file at every click of a script; a browser the user had open may ask first.
    bool downloads_on_script_clicks() const;
    // Keeps a session that never took the place referred to, for the same reason.
    void let_go(std::shared_ptr<webdriver::Browser> session);
    // At shutdown: the session in use ends; a failure is no reason to stop ending.
    void quit_session() noexcept;

    // EWAYBILL_HOME_URL, EWAYBILL_LOGIN_URL and EWAYBILL_MAINMENU_URL, set at start-up.
    const portal::PortalAddresses& addresses() const { return addresses_; }
    void set_addresses(portal::PortalAddresses addresses) { addresses_ = std::move(addresses); }

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<webdriver::Browser> driver_;
    bool own_browser_ = false;
    std::vector<std::shared_ptr<webdriver::Browser>> let_go_;
    portal::PortalAddresses addresses_;
};

}  // namespace flow
