#pragma once

#include "flow/captcha_login.h"
#include "flow/chunk_export.h"
#include "flow/otp_login.h"
#include "flow/report_menu.h"
#include "flow/two_factor.h"

namespace flow {

// The portal's pages as the flow works them: the login, OTP and two-factor pages, the menus
// and a report page's date chunks. Each keeps no state of its own, and is given the browser,
// the pauser, the status sink and the diagnosis pages.
struct PortalPages {
    PortalPages(BrowserHolder& browser, portal::Pauser& pauser, StatusSink& status,
                DiagnosisPages& diagnosis)
        : captcha(browser, pauser, status, diagnosis),
          otp(pauser, diagnosis),
          two_factor(pauser, status, diagnosis),
          menu(browser, pauser, diagnosis),
          chunks(browser, pauser, diagnosis) {}

    CaptchaLogin captcha;
    OtpLogin otp;
    TwoFactor two_factor;
    ReportMenu menu;
    ChunkExport chunks;
};

}  // namespace flow
