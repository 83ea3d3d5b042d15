#pragma once

namespace flow {

// Where the login goes once the portal has answered the login button or the OTP.
enum class NextStep {
    otp_panel,      // the portal asks for the OTP
    harvest,        // a logged-in page
    captcha_again,  // still the login page: the login page anew and a new captcha
    account_login,  // the OTP was refused with several accounts: this account's login again
    whole_run,      // the OTP was refused with one account: the run again from its start
};

}  // namespace flow
