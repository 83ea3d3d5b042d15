#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace portal {
class BrowserLauncher;
class Pauser;
}  // namespace portal
namespace webdriver {
class Browser;
}

namespace flow {

class BrowserHolder;
class StatusSink;

// Browser start-up: the browser settings and the portal's addresses, and a session attached
// to the Chrome on the debugging port or launched, on the login page or on a logged-in page.
// Flow threads only.
class BrowserStart {
  public:
    // What start-up came to.
    struct Started {
        enum class Outcome { none, logged_in, login_page, launched, failed };
        Outcome outcome = Outcome::none;
        std::shared_ptr<webdriver::Browser> session;
        std::string lowered_address;  // of a logged-in page
    };

    BrowserStart(BrowserHolder& browser, portal::BrowserLauncher& launcher, portal::Pauser& pauser,
                 StatusSink& status);

    // CHROME_DRIVER_PATH and DEBUG_HEADLESS, with config.env loaded into the environment first.
    void resolve_settings(const std::filesystem::path& config_env,
                          const std::filesystem::path& program_folder);
    const std::string& chrome_driver_path() const { return chrome_driver_path_; }
    bool headless() const { return headless_; }
    // EWAYBILL_HOME_URL, and PAGE_WAIT_SECONDS with FIXED_PAUSES; false, with the status,
    // for a value the run cannot use.
    bool use_portal_addresses();
    bool use_page_wait_setting();

    // The session held from an earlier step, when it is still on a logged-in page (with one
    // account only: a logged-in page cannot say whose it is); `logged_in` or `none`.
    Started reuse_held_session(bool several_accounts);
    // A Chrome that listens on the debugging port: `logged_in`, `login_page`, or `none` when
    // there is none or it cannot be used. With several accounts its portal session ends.
    Started attach(bool several_accounts);
    // A Chrome of our own, not yet on the portal: `launched`, or `failed`.
    Started launch();
    // The portal's home page, then its login page. `end_session`: the portal's cookies are
    // deleted once its page is open, since the browser deletes only those of the site it shows.
    void open_login_page(webdriver::Browser& session, bool end_session = false);

  private:
    // The driver gives up on a page load or a script at the page-wait limit.
    void limit_driver_waits(webdriver::Browser& session);

    BrowserHolder& browser_;
    portal::BrowserLauncher& launcher_;
    portal::Pauser& pauser_;
    StatusSink& status_;
    std::string chrome_driver_path_;
    bool headless_ = false;
};

}  // namespace flow
