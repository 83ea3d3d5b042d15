#!/usr/bin/env bash
# Drives the login dialogue of the real program against the portal simulator:
# reads the captcha and the OTP from the simulator's control endpoint and types
# them into the progress window as a person would.
# Usage: login_test.sh EWAYBILL PORTAL_SIM WINDOW_PROBE CASE
set -euo pipefail
program=$1
portal_sim=$2
probe=$3
case_name=$4

home=$(mktemp -d)
log="$home/stderr.log"
pid="" sim_pid=""
# Every process below the program (driver, browser), by id.
descendants() {
    local child
    for child in $(pgrep -P "$1" || true); do
        echo "$child"
        descendants "$child"
    done
}
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        local family
        family=$(descendants "$pid")
        kill -9 "$pid" $family 2>/dev/null || true
    fi
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$home"
}
trap cleanup EXIT

fail() {
    echo "FAIL ($case_name): $*" >&2
    echo "--- program's standard error ---" >&2
    cat "$log" >&2 || true
    if [ -n "${portal:-}" ]; then
        echo "--- simulator's requests and events ---" >&2
        curl -s --max-time 5 "${portal}__control/log" >&2 || true
    fi
    exit 1
}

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
printf '%s\n' "$scenario" >"$home/scenario.json"
"$portal_sim" --scenario "$home/scenario.json" --port-file "$home/port" >"$home/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 1 100); do
    [ -s "$home/port" ] && break
    sleep 0.1
done
[ -s "$home/port" ] || fail "the portal simulator did not start"
portal="http://127.0.0.1:$(tr -d '[:space:]' <"$home/port")/"

state() { curl -s --max-time 5 "${portal}__control/state"; }
state_field() { state | python3 -c "import json,sys; print(json.load(sys.stdin)['$1'])"; }
count_events() {
    curl -s --max-time 5 "${portal}__control/log" |
        python3 -c "import json,sys; print(sum(e.get('event', e.get('type')) == '$1' for e in json.load(sys.stdin)['events']))"
}

# --- the program ---
mkdir -p "$home/Orvane" "$home/Downloads"
printf 'outward,gst-user,pw-1,01/04/2024,02/04/2024\n' >"$home/Orvane/login3.txt"
cat >"$home/Orvane/config.env" <<CONF
EWAYBILL_HOME_URL=$portal
CHROME_DRIVER_PATH=$(command -v chromedriver)
DEBUG_HEADLESS=true
CONF
HOME="$home" "$program" 2>"$log" &
pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^E-Waybill - outward$' | head -n1) ||
    fail "no progress window"
[ -n "$window" ] || fail "no progress window"

# Waits up to $2 seconds for the command $1 to succeed.
wait_for() {
    local what=$1 limit=$2
    for _ in $(seq 1 $((limit * 5))); do
        kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for: $what"
        if eval "$what"; then
            return 0
        fi
        sleep 0.2
    done
    fail "gave up waiting for: $what"
}

# Non-blue pixels: the top of the captcha picture at (200, 10) (the idle status line
# starts at y 45), and the OTP entry's top edge at (260, 91).
picture_pixels() { "$probe" "$window" 200 10 200 30 | cut -d' ' -f1; }
picture_hash() { "$probe" "$window" 200 10 200 30 | cut -d' ' -f2; }
otp_entry_pixels() { "$probe" "$window" 260 91 20 2 | cut -d' ' -f1; }
captcha_panel_shown() { [ "$(picture_pixels)" -gt 0 ]; }
otp_panel_shown() { [ "$(picture_pixels)" -eq 0 ] && [ "$(otp_entry_pixels)" -gt 0 ]; }
no_panel_shown() { [ "$(picture_pixels)" -eq 0 ] && [ "$(otp_entry_pixels)" -eq 0 ]; }
has_record() { grep -qF -- "$1" "$log"; }
check_record() { has_record "$1" || fail "no record \"$1\""; }

type_into_window() {
    xdotool windowraise "$window"
    xdotool windowfocus --sync "$window"
    xdotool type --delay 40 "$1"
    xdotool key Return
}

submit_captcha() {
    wait_for captcha_panel_shown 120
    type_into_window "$1"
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
    type_into_window "$(state_field otp)"
    wait_for "! otp_panel_shown" 30
}

wait_for_exit() {
    for _ in $(seq 1 $(($1 * 5))); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
    done
    kill -0 "$pid" 2>/dev/null && fail "the program did not end"
    status=0
    wait "$pid" || status=$?
    pid=""
    [ "$status" = 0 ] || fail "exit status $status"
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

wait_for_exit 300
[ -s "$home/Orvane/ewaybill_outward.csv" ] || fail "no CSV file after the login"
if grep -q 'pw-1' "$log"; then
    fail "the password reached the log"
fi
echo "PASS ($case_name)"
