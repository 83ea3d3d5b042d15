#pragma once

#include <string>

#include "flow/next_step.h"

namespace portal {
class Pauser;
}
namespace webdriver {
class Browser;
}

namespace flow {

class DiagnosisPages;

// The portal's OTP page: the OTP sent and what the portal made of it. Flow threads only; it
// keeps no state of its own.
class OtpLogin {
  public:
    OtpLogin(portal::Pauser& pauser, DiagnosisPages& diagnosis);

    // A blank OTP on a page that is logged in already: the portal let the person in without one.
    static bool nothing_to_send(webdriver::Browser& driver, const std::string& otp_text);
    // Types the OTP and clicks Submit; returns once the portal has answered.
    void send_otp(webdriver::Browser& driver, const std::string& otp_text);
    // After the OTP, past any two-factor page: the harvest on a logged-in page; otherwise the
    // OTP was refused, and the account's login (several accounts) or the whole run starts again.
    static NextStep next_after_otp(webdriver::Browser& driver, const std::string& lowered_address,
                                   bool several_accounts);

  private:
    portal::Pauser& pauser_;
    DiagnosisPages& diagnosis_;
};

}  // namespace flow
