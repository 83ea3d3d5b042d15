#!/usr/bin/env bash
# Runs the real program with a home folder of its own and checks the run-file
# failures and the window's close request from outside, through the X server.
# Usage: app_shell_test.sh EWAYBILL WINDOW_TOOL CASE
set -euo pipefail
program=$1
window_tool=$2
case_name=$3
source "$(dirname "$0")/lib.sh"

check_record_format() {
    local bad
    bad=$(grep -vE '^\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2},[0-9]{3}\] \[(DEBUG|INFO|WARNING|ERROR|CRITICAL)\] - ' "$log" || true)
    [ -z "$bad" ] || fail "lines outside the record format: $bad"
    [ -s "$log" ] || fail "no log records at all"
}

dismiss_error_dialog() {
    local dialog
    dialog=$(find_window '^Error$') || fail "no dialog titled Error"
    if xdotool search --onlyvisible --name '^E-Waybill - ' >/dev/null 2>&1; then
        fail "the progress window appeared before the run file was read"
    fi
    press_return_in "$dialog"
}

run_file="$home/Orvane/login3.txt"
case "$case_name" in
missing_run_file)
    start_program
    dismiss_error_dialog
    wait_for_exit 30 1
    check_record "[ERROR] - login3.txt not found at $run_file"
    [ -d "$home/Orvane" ] || fail "the data folder was not created"
    ;;
blank_run_file)
    mkdir -p "$home/Orvane"
    printf '  \n\t\n   \r\n' >"$run_file"
    start_program
    dismiss_error_dialog
    wait_for_exit 30 1
    check_record "[ERROR] - Error reading login3.txt: File is empty"
    ;;
invalid_dates)
    mkdir -p "$home/Orvane"
    printf 'outward,someone,S3cretPw,31/04/2024,01/05/2024\n' >"$run_file"
    # Unset as under Xvfb as root: Qt's own runtime folder is no warning.
    start_program -u XDG_RUNTIME_DIR
    find_program_window outward
    check_record "[INFO] - Loaded from login3.txt: Module=outward, User=someone"
    # The flow stops at the date check: the window stays until it is closed.
    sleep 1
    kill -0 "$pid" 2>/dev/null || fail "the program ended on its own"
    if pgrep -P "$pid" >/dev/null; then
        fail "a process was started despite the bad dates"
    fi
    close_window "$window"
    wait_for_exit 30 0
    check_password_not_logged S3cretPw
    check_no_record "[WARNING]"
    ;;
*)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
check_record_format
echo "PASS ($case_name)"
