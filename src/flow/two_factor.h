#pragma once

#include <string>

namespace portal {
class Pauser;
}
namespace webdriver {
class Browser;
}

namespace flow {

class DiagnosisPages;
class StatusSink;

// The portal's two-factor registration pages, clicked through: Exit on the SMS page; Register,
// Yes and Exit on the mandatory page. A press that fails is logged and the next one is tried.
class TwoFactor {
  public:
    TwoFactor(portal::Pauser& pauser, StatusSink& status, DiagnosisPages& diagnosis);

    // Throws only when the page's address cannot be read.
    void pass(webdriver::Browser& driver);

  private:
    void pass_sms_registration(webdriver::Browser& driver);
    void pass_mandatory_registration(webdriver::Browser& driver);

    portal::Pauser& pauser_;
    StatusSink& status_;
    DiagnosisPages& diagnosis_;
};

}  // namespace flow
