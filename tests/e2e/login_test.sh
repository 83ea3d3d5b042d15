#!/usr/bin/env bash
# Drives the login dialogue of the real program against the portal simulator:
# reads the captcha and the OTP from the simulator's control endpoint and types
# them into the progress window as a person would.
# Usage: login_test.sh EWAYBILL PORTAL_SIM WINDOW_TOOL CASE
set -euo pipefail
program=$1
portal_sim=$2
window_tool=$3
case_name=$4
source "$(dirname "$0")/lib.sh"

# --- the simulator ---
case "$case_name" in
wrong_captcha_refresh_otp_mandatory_2fa)
    scenario='{"username": "gst-user", "password": "pw-1", "otp": true, "two_factor": "mandatory"}'
    ;;
rejected_otp_restart_sms_2fa)
    scenario='{"username": "gst-user", "password": "pw-1", "otp": true, "two_factor": "sms", "reject_first_otp": true}'
    ;;
*)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
start_simulator "$scenario"

# --- the program ---
write_user_files 'outward,gst-user,pw-1,01/04/2024,02/04/2024' "EWAYBILL_HOME_URL=$portal" \
    "CHROME_DRIVER_PATH=$(command -v chromedriver)" "DEBUG_HEADLESS=true"
start_program
find_program_window outward

submit_captcha() {
    wait_for captcha_panel_shown 120
    type_at_panel captcha "$1"
    wait_for "! captcha_panel_shown" 30
}

submit_right_captcha_then_otp() {
    local before_ok
    before_ok=$(count_events login_ok)
    # The simulator's captcha is the panel's only once the panel stands.
    wait_for captcha_panel_shown 120
    submit_captcha "$(state_field captcha)"
    wait_for "[ \$(count_events login_ok) -gt $before_ok ]" 30
    wait_for otp_panel_shown 60
    check_record "[WARNING] - Browser alert detected: OTP has been sent to your registered mobile number"
    type_at_panel otp "$(state_field otp)"
    wait_for "! otp_panel_shown" 30
}

case "$case_name" in
wrong_captcha_refresh_otp_mandatory_2fa)
    # A wrong captcha: the portal's alert, the login page again and a new panel.
    submit_captcha "wrong-captcha"
    wait_for "[ \$(count_events login_failed) -ge 1 ]" 30
    wait_for 'has_record "[WARNING] - Browser alert detected: Invalid Captcha"' 30
    wait_for captcha_panel_shown 60

    # Refresh: the simulator draws a new captcha and the panel shows it.
    old_captcha=$(state_field captcha)
    old_hash=$(picture_hash)
    xdotool mousemove --window "$window" 370 97 click 1
    wait_for "[ \"\$(state_field captcha)\" != '$old_captcha' ]" 30
    wait_for "[ \"\$(picture_hash)\" != '$old_hash' ]" 30
    captcha_panel_shown || fail "the panel went away after Refresh"

    submit_right_captcha_then_otp
    wait_for 'has_record "[INFO] - Clicked '"'"'Exit'"'"'"' 120
    check_record "[INFO] - Mandatory 2FA page detected. Handling bypass..."
    check_record "[INFO] - Clicked 'Register for 2FA'"
    check_record "[INFO] - Clicked 'Yes'"
    check_record "[INFO] - Accepted browser alert: "
    ;;
rejected_otp_restart_sms_2fa)
    submit_right_captcha_then_otp
    # The refused OTP begins the run again: a new captcha panel, then the OTP once more.
    wait_for "[ \$(count_events otp_rejected) -ge 1 ]" 30
    wait_for captcha_panel_shown 120
    submit_right_captcha_then_otp
    wait_for 'has_record "[INFO] - Clicked '"'"'Exit'"'"'"' 120
    check_record "[INFO] - SMS 2FA page detected. Clicking Exit..."
    ;;
esac

wait_for_exit 300 0
[ -s "$home/Orvane/ewaybill_outward.csv" ] || fail "no CSV file after the login"
check_password_not_logged pw-1
echo "PASS ($case_name)"
