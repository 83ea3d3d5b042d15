/*
 * Gathers the element ids, XPaths and page scripts of the login steps as inline constants, with
 * two substring helpers for text already read from the browser. The ids are exact, while the
 * XPaths accept several signs of the same element.
 */
#pragma once

#include <string>

#include "portal/page_primitives.h"

// What the login dialogue looks for on the portal's login, OTP and two-factor pages.
namespace portal {

// An alias, so that filling the form and is_login_page look for the same field.
inline constexpr const char* username_id = login_form_user_field_id;
inline constexpr const char* password_id = "txt_password";
inline constexpr const char* captcha_image_id = "imgcaptcha";
inline constexpr const char* captcha_input_id = "txtCaptcha";
inline constexpr const char* login_button_id = "btnLogin";
inline constexpr const char* otp_input_id = "OtpTxt";
inline constexpr const char* otp_submit_id = "btnsubmit";

// XPath's contains() is case-sensitive: 'otp' does not match the id "OtpTxt", hence the last
// alternative.
inline constexpr const char* otp_field_xpath =
    "//input[contains(@id, 'otp') or contains(@name, 'otp') or contains(@placeholder, 'OTP') or "
    "contains(@id, 'OtpTxt')]";
inline constexpr const char* otp_submit_xpath =
    "//input[@type='submit' or contains(@value, 'Submit') or contains(@id, 'submit') or "
    "contains(@id, 'btnsubmit')]";

inline constexpr const char* exit_button_xpath =
    "//*[contains(text(), 'Exit') or contains(@value, 'Exit') or contains(@id, 'btnExit') or "
    "contains(@id, 'exit')]";
inline constexpr const char* register_2fa_button_xpath =
    "//*[contains(text(), 'Register for 2FA') or contains(@value, 'Register for 2FA') or "
    "contains(@id, 'btn2FA')]";
inline constexpr const char* yes_button_xpath =
    "//*[contains(text(), 'Yes') or contains(@value, 'Yes') or contains(@id, 'btnYes') or "
    "contains(@id, 'yes')]";

// A new captcha: the picture's address up to its first "?" with a fresh time stamp.
inline constexpr const char* captcha_reload_script =
    "var img = document.getElementById('imgcaptcha');"
    " img.src = img.src.split('?')[0] + '?t=' + new Date().getTime();";
// The flag also turns true when loading has failed, so it tells only that loading has ended.
inline constexpr const char* captcha_complete_script =
    "return document.getElementById('imgcaptcha').complete";

inline bool contains(const std::string& text, const char* token) {
    return text.find(token) != std::string::npos;
}

// Both tokens are lower case, so "Mandatory2FA.aspx" matches only after the caller has lower-cased
// it.
inline bool is_two_factor_address(const std::string& lowered_url) {
    return contains(lowered_url, "mandatory2fa") || contains(lowered_url, "sms2freg");
}

}  // namespace portal
