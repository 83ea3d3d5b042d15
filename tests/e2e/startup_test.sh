#!/usr/bin/env bash
# Browser start-up of the real program against the portal simulator: attaching to a
# Chromium on 127.0.0.1:9222 that the test starts (logged in or not), a signal that ends
# the run while attached, a wrong driver path, the off-screen window of DEBUG_HEADLESS, a
# bad portal address and a portal that cannot be reached.
# Usage: startup_test.sh EWAYBILL PORTAL_SIM WINDOW_TOOL CASE
set -euo pipefail
program=$1
portal_sim=$2
window_tool=$3
case_name=$4
here=$(cd "$(dirname "$0")" && pwd)

source "$here/lib.sh"
chrome_pid="" chrome_group="" driver_pid=""
stop_own_chromium() {
    [ -n "$chrome_pid" ] || return 0
    # Politely first, so it ends its renderers itself; then whatever is left of its group.
    kill -TERM "$chrome_pid" 2>/dev/null || true
    for _ in $(seq 1 50); do
        kill -0 "$chrome_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL -- "-$chrome_group" 2>/dev/null || true
    wait "$chrome_pid" 2>/dev/null || true
    chrome_pid=""
}
before_cleanup() {
    if [ -n "$driver_pid" ]; then
        kill "$driver_pid" 2>/dev/null || true
        wait "$driver_pid" 2>/dev/null || true
    fi
    stop_own_chromium
}

# The cases below stand or fall with what listens on 9222 when the program looks.
port_open 9222 && fail "something already listens on 127.0.0.1:9222"

# --- the simulator ---
start_simulator '{"username": "gst-user", "password": "pw-1", "otp": false, "two_factor": "none"}'

requests_to() { control log | jq --arg path "$1" '[.requests[] | select(.path == $path)] | length'; }

# --- the test's own Chromium on 9222, as a user would have started it ---
start_own_chromium() {
    mkdir -p "$home/chromium-profile"
    HOME="$home" setsid chromium --remote-debugging-port=9222 --no-sandbox --disable-gpu \
        --disable-dev-shm-usage --no-first-run --disable-background-networking \
        --disable-component-update --disable-sync --user-data-dir="$home/chromium-profile" \
        about:blank >"$home/chromium.log" 2>&1 &
    chrome_pid=$!
    chrome_group=$(ps -o pgid= "$chrome_pid" | tr -d ' ')
    for _ in $(seq 1 150); do
        curl -s --max-time 1 http://127.0.0.1:9222/json/version >/dev/null 2>&1 && return 0
        kill -0 "$chrome_pid" 2>/dev/null || break
        sleep 0.1
    done
    cat "$home/chromium.log" >&2
    fail "the test's Chromium did not open 127.0.0.1:9222"
}

log_in_own_chromium() {
    local driver_port
    driver_port=$(free_port)
    chromedriver --port="$driver_port" >"$home/driver.log" 2>&1 &
    driver_pid=$!
    for _ in $(seq 1 100); do
        port_open "$driver_port" && break
        sleep 0.1
    done
    python3 "$here/startup_login.py" "http://127.0.0.1:$driver_port" 127.0.0.1:9222 "$portal" gst-user pw-1 ||
        fail "could not log the test's Chromium in"
    curl -s --max-time 5 "http://127.0.0.1:$driver_port/shutdown" >/dev/null || true
    wait "$driver_pid" 2>/dev/null || true
    driver_pid=""
}

# --- the program ---
# config.env holds the settings; the test's own environment must not override them.
# The run's dates: one chunk, unless a case sets run_to.
run_to=02/04/2024
start_program_with() {
    write_user_files "outward,gst-user,pw-1,01/04/2024,$run_to" "$@"
    start_program -u CHROME_DRIVER_PATH -u DEBUG_HEADLESS -u EWAYBILL_HOME_URL
    find_program_window outward
}

close_and_expect_exit() {
    close_window "$window"
    wait_for_exit 30 0
}

driver_path=$(command -v chromedriver)
attach_record="[INFO] - Attempting to connect to existing Chrome instance on port 9222..."
closed_port_record="[INFO] - Chrome port 9222 is not open. Starting a new instance..."

case "$case_name" in
attach_logged_in)
    # Two chunks, so two downloads: Chrome asks before a page's second download that no user's
    # click started, and a browser the user had open must get the driver's own click on Export.
    run_to=07/04/2024
    start_own_chromium
    log_in_own_chromium
    logins_before=$(requests_to /Login.aspx)
    start_program_with "EWAYBILL_HOME_URL=$portal" "CHROME_DRIVER_PATH=$driver_path"
    wait_for_exit 180 0
    check_record "$attach_record"
    check_record "[INFO] - Navigating to main menu homepage first..."
    check_no_record "Attached to Chrome, but not logged in"
    check_no_record "Starting new Chrome instance"
    [ "$(requests_to /Login.aspx)" = "$logins_before" ] ||
        fail "the program opened the login page of a logged-in browser"
    csv="$home/Orvane/ewaybill_outward.csv"
    [ -s "$csv" ] || fail "no CSV file"
    expected=$(curl -s --max-time 5 "${portal}__control/expected?family=outward&from=01/04/2024&to=$run_to" |
        python3 -c "import json,sys; print(len(json.load(sys.stdin)['rows']))")
    written=$(python3 -c "import csv,sys; rows=list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline=''))); print(len(rows) - 2)" "$csv")
    [ "$expected" -gt 0 ] || fail "the simulator expects no rows"
    [ "$written" = "$expected" ] || fail "$written data rows written, $expected expected"
    ;;
attach_not_logged_in)
    start_own_chromium
    start_program_with "EWAYBILL_HOME_URL=$portal" "CHROME_DRIVER_PATH=$driver_path"
    wait_for captcha_panel_shown 60
    check_record "$attach_record"
    check_record "[INFO] - Attached to Chrome, but not logged in. Navigating to login page..."
    check_no_record "Starting new Chrome instance"
    [ "$(requests_to /)" -ge 1 ] || fail "the home page was not opened"
    [ "$(requests_to /Login.aspx)" -ge 1 ] || fail "the login page was not opened"
    # The login page is what the attached Chromium shows now.
    curl -s --max-time 5 http://127.0.0.1:9222/json/list | grep -q 'Login.aspx' ||
        fail "the test's Chromium is not on the login page"
    close_and_expect_exit
    ;;
signal_leaves_the_attached_browser)
    start_own_chromium
    start_program_with "EWAYBILL_HOME_URL=$portal" "CHROME_DRIVER_PATH=$driver_path"
    wait_for captcha_panel_shown 60
    check_record "[INFO] - Attached to Chrome, but not logged in. Navigating to login page..."
    # A logout (SIGHUP) ends the run as the close button does, with 128 + 1 for the shell.
    kill -HUP "$pid"
    wait_for_exit 30 129
    check_record "[WARNING] - SIGHUP received: ending the run as when the window is closed"
    # The person's own browser stays; the ChromeDriver the program started does not.
    kill -0 "$chrome_pid" 2>/dev/null || fail "the attached Chromium was ended"
    curl -s --max-time 5 http://127.0.0.1:9222/json/version >/dev/null ||
        fail "the attached Chromium no longer answers on 9222"
    for driver in $(pgrep -x chromedriver || true); do
        if grep -qzx "HOME=$home" "/proc/$driver/environ" 2>/dev/null; then
            fail "the program's ChromeDriver is still running"
        fi
    done
    ;;
wrong_driver_path)
    start_program_with "EWAYBILL_HOME_URL=$portal" "CHROME_DRIVER_PATH=/nonexistent/chromedriver"
    dialog=$(find_window '^Error$') || fail "no dialog titled Error"
    check_record "$closed_port_record"
    check_record "[INFO] - Starting new Chrome instance. HEADLESS=False"
    grep -q '\[ERROR\] - .' "$log" || fail "no ERROR record"
    press_return_in "$dialog"
    wait_for "! xdotool search --onlyvisible --name '^Error\$' >/dev/null 2>&1" 10
    # Nothing more happens: no portal request, no browser, the bar at 0, the window open.
    sleep 2
    kill -0 "$pid" 2>/dev/null || fail "the program ended on its own"
    bar_empty 95 || fail "the progress bar moved"
    [ "$(requests_to /)" = 0 ] || fail "the portal was opened"
    close_and_expect_exit
    ;;
headless_offscreen)
    start_program_with "EWAYBILL_HOME_URL=$portal" "CHROME_DRIVER_PATH=$driver_path" \
        "DEBUG_HEADLESS=true"
    wait_for captcha_panel_shown 90
    check_record "$closed_port_record"
    check_record "[INFO] - Starting new Chrome instance. HEADLESS=True"
    # The page is loaded and the bar stands at 20 beside the panel.
    bar_empty 155 && fail "the progress bar did not move"
    # Chromium maps small helper windows too; its browser window is the one that counts.
    # On X it keeps a window one pixel short of the whole screen, which the test's
    # display (1920x1080) is, whatever size it is asked for.
    placed="" seen=""
    for browser_window in $(xdotool search --onlyvisible --class chromium); do
        eval "$(xdotool getwindowgeometry --shell "$browser_window")"
        seen="$seen ${WIDTH}x$HEIGHT@$X,$Y"
        case "$X,$Y,$WIDTH,$HEIGHT" in
        -3000,-200,1919,1079 | -3000,-200,1920,1080) placed=yes ;;
        esac
    done
    [ -n "$placed" ] || fail "no browser window at -3000,-200 sized 1920x1080; windows:$seen"
    close_and_expect_exit
    ;;
invalid_home_url)
    start_program_with "EWAYBILL_HOME_URL=ftp://example" "CHROME_DRIVER_PATH=$driver_path"
    wait_for 'grep -q "\[ERROR\] - .*ftp://example" "$log"' 30
    sleep 1
    kill -0 "$pid" 2>/dev/null || fail "the program ended on its own"
    check_no_record "Starting new Chrome instance"
    if pgrep -P "$pid" >/dev/null; then
        fail "a process was started for a bad portal address"
    fi
    bar_empty 95 || fail "the progress bar moved"
    close_and_expect_exit
    ;;
portal_unreachable)
    # Nothing listens on the portal's port: Chromium shows its own error page.
    start_program_with "EWAYBILL_HOME_URL=http://127.0.0.1:$(free_port)/" \
        "CHROME_DRIVER_PATH=$driver_path"
    reason="The portal could not be reached (ERR_CONNECTION_REFUSED). Check the connection, or try again later."
    wait_for "has_record '[WARNING] - $reason'" 90
    sleep 1
    kill -0 "$pid" 2>/dev/null || fail "the program ended on its own"
    close_and_expect_exit
    ;;
*)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
check_password_not_logged pw-1
echo "PASS ($case_name)"
