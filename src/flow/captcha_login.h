#pragma once

#include <QImage>

#include <string>

#include "flow/next_step.h"

namespace portal {
class PageAnswer;
class Pauser;
}  // namespace portal
namespace webdriver {
class Browser;
}

namespace flow {

class BrowserHolder;
class DiagnosisPages;
class StatusSink;

// The portal's login page: the form, the captcha picture and the login button, and what the
// portal answered. Flow threads only; it keeps no state of its own.
class CaptchaLogin {
  public:
    // What an alert after the login button said.
    enum class Alert { none, password_refused, refused };

    CaptchaLogin(BrowserHolder& browser, portal::Pauser& pauser, StatusSink& status,
                 DiagnosisPages& diagnosis);

    // Opens the login page anew; throws when the browser cannot.
    void open_login_page();
    // Waits up to 15 s for the form and types the user name and password.
    void fill_form(webdriver::Browser& driver, const std::string& username,
                   const std::string& password);
    // The captcha picture, as the panel shows it.
    QImage capture_captcha(webdriver::Browser& driver);
    // Asks the portal for a new captcha and answers its picture once it has loaded.
    QImage refresh_captcha(webdriver::Browser& driver);
    // Types the captcha and clicks Login; returns once the portal has answered.
    portal::PageAnswer send_login(webdriver::Browser& driver, const std::string& captcha_text);
    // The portal's alert after the login, if any, with its status. The notice that an OTP was
    // sent is no refusal. Reading it never throws.
    Alert read_alert(webdriver::Browser& driver, portal::PageAnswer& login_answer);
    // The page an accepted login reached, past any two-factor page: the OTP page, a
    // logged-in page, or still the login page.
    static NextStep next_after_login(webdriver::Browser& driver,
                                     const std::string& lowered_address);

  private:
    BrowserHolder& browser_;
    portal::Pauser& pauser_;
    StatusSink& status_;
    DiagnosisPages& diagnosis_;
};

}  // namespace flow
