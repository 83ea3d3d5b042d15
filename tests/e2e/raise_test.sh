#!/usr/bin/env bash
# With the browser's window open on the screen, each panel that waits for the person
# brings the progress window above it, with the keyboard. The test display has no window
# manager, so the X server's stacking order and input focus are the whole story.
# Usage: raise_test.sh EWAYBILL PORTAL_SIM WINDOW_TOOL
set -euo pipefail
program=$1
portal_sim=$2
window_tool=$3
case_name=captcha_and_otp_over_browser
source "$(dirname "$0")/lib.sh"

start_simulator '{"username": "gst-user", "password": "pw-1", "otp": true}'
write_user_files 'outward,gst-user,pw-1,01/04/2024,01/04/2024' "EWAYBILL_HOME_URL=$portal" \
    "CHROME_DRIVER_PATH=$(command -v chromedriver)" "DEBUG_HEADLESS=false"
# As under Xvfb as root: Qt picks its own runtime folder, which is no warning.
start_program -u XDG_RUNTIME_DIR
find_program_window outward

browser_windows() { xdotool search --onlyvisible --class chromium 2>/dev/null || true; }
# "above" when the program's window lies above every shown top-level browser window,
# "below" when one lies above it, nothing while either is missing. The stack lists the
# bottom window first.
window_place() {
    local stack browsers id own=0 seen=0 place=above
    stack=$("$window_tool" stack)
    browsers=$(browser_windows)
    for id in $stack; do
        if [ "$id" = "$window" ]; then
            own=1
        elif grep -qx "$id" <<<"$browsers"; then
            seen=1
            ((own == 0)) || place=below
        fi
    done
    ((own && seen)) && echo "$place"
    return 0
}
window_above_browser() { [ "$(window_place)" = above ]; }
browser_above_window() { [ "$(window_place)" = below ]; }
# The captcha picture's top rows, read without raising the window.
picture_shown_as_is() {
    [ "$("$window_tool" probe "$window" 200 10 200 30 | cut -d' ' -f1)" -gt 0 ]
}

# The browser opens after the window, over it.
wait_for browser_above_window 60
wait_for window_above_browser 60
picture_shown_as_is || fail "the window came forward before the captcha panel"

captcha=$(state_field captcha)
type_at_panel captcha "$captcha"
# Back behind the browser while the portal answers: the OTP panel must come forward again.
for browser in $(browser_windows); do
    xdotool windowraise "$browser"
done
browser_above_window || fail "the browser could not be raised over the window"
wait_for "[ \$(count_events login_ok) -ge 1 ]" 30
wait_for window_above_browser 60
otp_panel_shown || fail "the window came forward without the OTP panel"
check_keyboard_at_panel otp

check_no_record "[WARNING] - Qt:"
close_window "$window"
wait_for_exit 60 0
echo "PASS ($case_name)"
