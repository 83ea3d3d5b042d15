#!/usr/bin/env bash
# One whole run of ewaybill against the portal simulator, with xdotool playing the user
# who types the captcha and the OTP; then the CSV files are compared byte for byte with
# the simulator's expected rows. Needs an X display (run it under with_xvfb.sh).
# With --expect-saved (or --expect-saved none), the pages saved for diagnosis are checked too.
# Every CSV file is checked against its workbook, cell by cell.
set -euo pipefail

program="" portal_sim="" window_tool="" scenario='{}' module="outward" from="" to="" families="outward"
fail_chunks=() expect_log=() save_log="" plant=0 kill_driver=0 expect_open=0 limit=400
password="e2e-Pass-7c1d" config=() stop_record="Failed date chunks" expect_saved=() check_saved=0
kill_at=1 retry=0 close_at=0 close_by="" partials=() plant_complete=() plant_partial=()
expect_once=() header_cells=()
while (($#)); do
    case "$1" in
    --ewaybill) program=$2; shift ;;
    --sim) portal_sim=$2; shift ;;
    --window-tool) window_tool=$2; shift ;;
    --scenario) scenario=$2; shift ;;
    --module) module=$2; shift ;;
    --from) from=$2; shift ;;
    --to) to=$2; shift ;;
    --families) families=$2; [ "$families" != none ] || families=""; shift ;;
    --fail-chunk) fail_chunks+=("$2"); shift ;;  # "family start end", expected to fail
    --expect-log) expect_log+=("$2"); shift ;;
    --expect-once) expect_once+=("$2"); shift ;;  # a log line found exactly once
    # "family name": the family's CSV header has that column.
    --expect-header-cell) header_cells+=("$2"); shift ;;
    --save-log) save_log=$2; shift ;;  # keeps the program's log there
    --plant-download) plant=1 ;;
    --kill-driver) kill_driver=1 ;;
    --kill-driver-at) kill_driver=1; kill_at=$2; shift ;;  # at the Nth export click
    # After the failed chunks, Return presses the Retry button (once).
    --retry) retry=1 ;;
    # The person closes the window at the Nth export click, with the chunk half-way.
    --close-at) close_at=$2; shift ;;
    # ... by this signal (TERM, INT, HUP) to the program instead of the window's close button.
    --close-by) close_by=$2; shift ;;
    # "family start-end,start-end": the partial file holds exactly those chunks' rows.
    --expect-partial) partials+=("$2"); shift ;;
    # A complete file of an earlier run, which must stay as it is.
    --plant-complete) plant_complete+=("$2"); shift ;;
    # A partial file of an earlier run, which a complete file must remove.
    --plant-partial) plant_partial+=("$2"); shift ;;
    --limit) limit=$2; shift ;;
    --password) password=$2; shift ;;
    --config) config+=("$2"); shift ;;  # one more line of config.env
    # The run stops with this record and the window stays open until closed.
    --stops-at) stop_record=$2; expect_open=1; shift ;;
    # "STEP PAGE COUNT": COUNT pairs of STEP showing the simulator's PAGE; "none": nothing saved.
    --expect-saved) check_saved=1; [ "$2" = none ] || expect_saved+=("$2"); shift ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
    esac
    shift
done
((${#fail_chunks[@]})) && expect_open=1

source "$(dirname "$0")/../lib.sh"
# The program's log is kept after the run when asked for.
before_cleanup() { [ -z "$save_log" ] || cp "$log" "$save_log" 2>/dev/null || true; }

# ---- the simulator and the user's files ----
start_simulator "$scenario" --password "$password"
write_user_files "$module,demo-user,$password,$from,$to" "CHROME_DRIVER_PATH=/usr/bin/chromedriver" \
    "EWAYBILL_HOME_URL=$portal" "${config[@]+"${config[@]}"}"
planted="$home/Downloads/CommonReport.xls"
for family in "${plant_complete[@]+"${plant_complete[@]}"}"; do
    printf 'complete file of an earlier run\r\n' >"$home/Orvane/ewaybill_$family.csv"
done
for family in "${plant_partial[@]+"${plant_partial[@]}"}"; do
    printf 'partial file of an earlier run\r\n' >"$home/Orvane/ewaybill_$family.partial.csv"
done
if ((plant)); then
    printf '<table><tr><td>kept by the user</td></tr></table>' >"$planted"
    touch -d '2024-01-02 03:04:05' "$planted"
    planted_before=$(stat -c '%s %Y' "$planted")
fi

# ---- the run ----
start_program
# The program's own window, by its exact title: never the browser's, whose page shows
# the portal's name too.
find_program_window "$module"

typed_panel="" killed=0 typed=() retried=0 closed_at=""
count_records() { grep -cF -- "$1" "$log" || true; }
started=$SECONDS
while kill -0 "$pid" 2>/dev/null; do
    ((SECONDS - started < limit)) || fail "the run did not end within $limit s"
    panel=$(shown_panel)
    # Once per shown panel: the panel's own text is the simulator's only while it stands.
    if [ -z "$panel" ]; then
        typed_panel=""
    elif [ "$panel" != "$typed_panel" ]; then
        value=$(state_field "$panel")
        # An OTP entry before the portal sent one is not the OTP panel.
        if [ -n "$value" ]; then
            type_at_panel "$panel" "$value"
            typed_panel=$panel
            typed+=("$value")
        fi
    fi
    if ((kill_driver && !killed)) &&
        (($(count_records "Clicked 'Export to Excel' button") >= kill_at)); then
        driver_pid=$(pgrep -P "$pid" -x chromedriver | head -n1 || true)
        [ -n "$driver_pid" ] || fail "no chromedriver child of the program"
        kill -9 "$driver_pid"
        killed=1
    fi
    if ((close_at)) && [ -z "$closed_at" ] &&
        (($(count_records "Clicked 'Export to Excel' button") >= close_at)); then
        if [ -n "$close_by" ]; then
            kill -s "$close_by" "$pid"
        else
            close_window "$window"
        fi
        closed_at=$(date +%s%N)
        break
    fi
    if ((retry && !retried)) && has_record "Failed date chunks"; then
        # The button comes with the focus: Return presses it, as the person would.
        wait_for retry_button_shown 30
        press_return_at_retry
        retried=1
    fi
    # With a retry, the run stops at the retry's own record of what still failed.
    if ((expect_open)) && (($(count_records "$stop_record") > retried)); then
        sleep 5
        kill -0 "$pid" 2>/dev/null || fail "the window closed after: $stop_record"
        ((retry)) && ! retry_button_shown && fail "no Retry button after the retry failed again"
        close_window "$window"
        break
    fi
    sleep 1
done
# A signal's end tells the shell which signal it was: 128 + its number.
expected_status=0
if [ -n "$closed_at" ] && [ -n "$close_by" ]; then
    expected_status=$((128 + $(kill -l "$close_by")))
fi
wait_for_exit 30 "$expected_status"
if [ -n "$closed_at" ]; then
    # How long the program took to end once the window was closed, chunk half-way or not.
    echo "ended $((($(date +%s%N) - closed_at) / 1000000)) ms after the close request" >&2
    # It ended what it started: no ChromeDriver or Chromium of this run is left (they carry
    # the run's home folder), once the browser's helpers have had a moment to go.
    ours() { grep -lzx "HOME=$home" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 | grep -vx "$$" || true; }
    for _ in $(seq 1 50); do
        [ -z "$(ours)" ] && break
        sleep 0.2
    done
    left=$(ours)
    [ -z "$left" ] || fail "processes left after the close: $(ps -o pid=,comm= -p "${left//$'\n'/,}")"
fi

# ---- the checks ----
mapfile -t chunks < <(date_chunks "$from" "$to")

# A killed driver or a closed window ends the run early: only partial files are written.
((kill_driver || close_at)) && families=""
for family in $families; do
    kept=()
    for chunk in "${chunks[@]}"; do
        read -r s e <<<"$chunk"
        skip=0
        for f in "${fail_chunks[@]+"${fail_chunks[@]}"}"; do
            [ "$f" = "$family $s $e" ] && skip=1
        done
        ((skip)) || kept+=("$chunk")
    done
    expected_csv "" "$family" "${kept[@]+"${kept[@]}"}" >"$work/expected.csv"
    csv="$home/Orvane/ewaybill_$family.csv"
    if [ -s "$work/expected.csv" ]; then
        [ -f "$csv" ] || fail "no $csv"
        cmp "$work/expected.csv" "$csv" || fail "$csv differs from the simulator's rows"
        grep -qF "[INFO] - $family report saved: $csv" "$log" || fail "no saved record"
        /usr/bin/python3 "$(dirname "$0")/compare_workbook.py" "$csv" \
            "$home/Orvane/ewaybill_$family.xlsx" >&2 || fail "the $family workbook differs"
    else
        [ ! -e "$csv" ] || fail "$csv written for a family without rows"
    fi
done
for expected in "${partials[@]+"${partials[@]}"}"; do
    read -r family list <<<"$expected"
    IFS=, read -r -a ranges <<<"$list"
    kept=()
    for range in "${ranges[@]}"; do
        kept+=("${range%-*} ${range#*-}")
    done
    expected_csv "" "$family" "${kept[@]}" >"$work/expected.csv"
    partial="$home/Orvane/ewaybill_$family.partial.csv"
    [ -f "$partial" ] || fail "no $partial"
    cmp "$work/expected.csv" "$partial" || fail "$partial does not hold exactly $list"
    grep -qF "[ERROR] - The harvest ended early: $partial holds the rows fetched so far" "$log" ||
        fail "no record of $partial"
done
((${#partials[@]})) || [ -z "$(find "$home/Orvane" -name '*.partial.csv' \
    -newer "$home/Orvane/login3.txt")" ] || fail "partial files written: $(ls "$home/Orvane")"
for family in "${plant_complete[@]+"${plant_complete[@]}"}"; do
    [ "$(cat "$home/Orvane/ewaybill_$family.csv")" = $'complete file of an earlier run\r' ] ||
        fail "the complete $family file of an earlier run changed"
done
for family in "${plant_partial[@]+"${plant_partial[@]}"}"; do
    [ ! -e "$home/Orvane/ewaybill_$family.partial.csv" ] ||
        fail "the partial $family file of an earlier run is still there"
done

for line in "${expect_log[@]+"${expect_log[@]}"}"; do
    grep -qF -- "$line" "$log" || fail "no log line: $line"
done
for line in "${expect_once[@]+"${expect_once[@]}"}"; do
    [ "$(grep -cF -- "$line" "$log")" = 1 ] || fail "not exactly one log line: $line"
done
for expected in "${header_cells[@]+"${header_cells[@]}"}"; do
    read -r family name <<<"$expected"
    sed -n 2p "$home/Orvane/ewaybill_$family.csv" | tr -d '\r' | tr ',' '\n' | grep -qxF -- "$name" ||
        fail "no column $name in the $family header"
done
grep -qF -- "$password" "$log" && fail "the password is in the log"
if ((check_saved)); then
    saved_args=()
    for expected in "${expect_saved[@]+"${expect_saved[@]}"}"; do
        read -r step page count <<<"$expected"
        saved_args+=(--expect "$step" "$page" "$count")
    done
    for secret in "$password" "${typed[@]+"${typed[@]}"}"; do
        saved_args+=(--secret "$secret")
    done
    grep -qF '"echo_login": true' <<<"$scenario" && saved_args+=(--echoed)
    python3 "$(dirname "$0")/check_diagnostics.py" "$home/Orvane/diagnostics" \
        "${saved_args[@]}" >&2 || fail "the pages saved for diagnosis are not as expected"
    if ((${#expect_saved[@]} == 0)) && has_record "Saved the page for diagnosis"; then
        fail "a page was saved although saving is off"
    fi
fi
if ((plant)); then
    [ "$(stat -c '%s %Y' "$planted")" = "$planted_before" ] || fail "the planted file changed"
fi
((kill_driver || close_at)) || leftover=$(find "$home/Orvane" "$home/Downloads" -name 'CommonReport*' ! -path "$planted")
[ -z "${leftover:-}" ] || fail "exports left behind: $leftover"
echo "PASS"
