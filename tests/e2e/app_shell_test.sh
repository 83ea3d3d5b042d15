#!/usr/bin/env bash
# Runs the real program with a home folder of its own and checks the run-file
# failures and the window's close request from outside, through the X server.
# Usage: app_shell_test.sh EWAYBILL CLOSE_REQUEST CASE
set -euo pipefail
program=$1
close_request=$2
case_name=$3

home=$(mktemp -d)
log="$home/stderr.log"
pid=""
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill -9 "$pid" 2>/dev/null || true
    fi
    rm -rf "$home"
}
trap cleanup EXIT

fail() {
    echo "FAIL ($case_name): $*" >&2
    echo "--- program's standard error ---" >&2
    cat "$log" >&2 || true
    exit 1
}

start_program() {
    HOME="$home" "$program" 2>"$log" &
    pid=$!
}

# Waits up to 30 s for the program to end; sets status to its exit status.
wait_program() {
    for _ in $(seq 1 300); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "the program did not end"
    status=0
    wait "$pid" || status=$?
    pid=""
}

# The one window whose title matches exactly; gives up after 30 s.
find_window() {
    timeout 30 xdotool search --sync --onlyvisible --name "$1" | head -n1
}

check_record() {
    grep -qF -- "$1" "$log" || fail "no record \"$1\""
}

check_record_format() {
    local bad
    bad=$(grep -vE '^\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2},[0-9]{3}\] \[(DEBUG|INFO|WARNING|ERROR|CRITICAL)\] - ' "$log" || true)
    [ -z "$bad" ] || fail "lines outside the record format: $bad"
    [ -s "$log" ] || fail "no log records at all"
}

dismiss_error_dialog() {
    local dialog
    dialog=$(find_window '^Error$') || fail "no dialog titled Error"
    [ -n "$dialog" ] || fail "no dialog titled Error"
    if xdotool search --onlyvisible --name '^E-Waybill - ' >/dev/null 2>&1; then
        fail "the progress window appeared before the run file was read"
    fi
    xdotool windowfocus --sync "$dialog"
    xdotool key Return
}

run_file="$home/Orvane/login3.txt"
case "$case_name" in
missing_run_file)
    start_program
    dismiss_error_dialog
    wait_program
    [ "$status" = 1 ] || fail "exit status $status, expected 1"
    check_record "[ERROR] - login3.txt not found at $run_file"
    [ -d "$home/Orvane" ] || fail "the data folder was not created"
    ;;
blank_run_file)
    mkdir -p "$home/Orvane"
    printf '  \n\t\n   \r\n' >"$run_file"
    start_program
    dismiss_error_dialog
    wait_program
    [ "$status" = 1 ] || fail "exit status $status, expected 1"
    check_record "[ERROR] - Error reading login3.txt: File is empty"
    ;;
invalid_dates)
    mkdir -p "$home/Orvane"
    printf 'outward,someone,S3cretPw,31/04/2024,01/05/2024\n' >"$run_file"
    start_program
    window=$(find_window '^E-Waybill - outward$') || fail "no progress window"
    [ -n "$window" ] || fail "no progress window"
    check_record "[INFO] - Loaded from login3.txt: Module=outward, User=someone"
    # The flow stops at the date check: the window stays until it is closed.
    sleep 1
    kill -0 "$pid" 2>/dev/null || fail "the program ended on its own"
    if pgrep -P "$pid" >/dev/null; then
        fail "a process was started despite the bad dates"
    fi
    "$close_request" "$window" || fail "close request not sent"
    wait_program
    [ "$status" = 0 ] || fail "exit status $status, expected 0"
    if grep -q 'S3cretPw' "$log"; then
        fail "the password reached the log"
    fi
    ;;
*)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
check_record_format
echo "PASS ($case_name)"
