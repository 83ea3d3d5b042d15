#!/usr/bin/env bash
# One whole run of ewaybill against the portal simulator, with xdotool playing the user
# who types the captcha and the OTP; then the CSV files are compared byte for byte with
# the simulator's expected rows. Needs an X display (run it under with_xvfb.sh).
# With --expect-saved (or --expect-saved none), the pages saved for diagnosis are checked too.
# Every CSV file is checked against its workbook, cell by cell.
# With --second-scenario, a second run follows in the same home (so with the first run's
# record), against a simulator started afresh with that scenario, with checks of its own.
# With --books-outward, a books register made from the simulator's outward rows, with three
# planted differences, is set in config.env, and the reconciliation's workbook is checked;
# with --books-outward-gstr1 the same books come as a GSTR-1 return in JSON.
set -euo pipefail

program="" portal_sim="" window_tool="" scenario='{}' module="outward" from="" to="" families="outward"
fail_chunks=() expect_log=() save_log="" plant=0 kill_driver=0 expect_open=0 limit=400
password="e2e-Pass-7c1d" config=() stop_record="Failed date chunks" expect_saved=() check_saved=0
kill_at=1 retry=0 close_at=0 close_by="" partials=() plant_complete=() plant_partial=()
expect_once=() header_cells=() sigkill_at=0 record_intact=0 record_on_server=0
second_scenario="" second_gos="" expect_no_login=0 same_files=0 expect_changes=0
second_log=() second_once=() books_outward=0 books_gstr1=0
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
    # SIGKILL to the program at the Nth export click, as a power cut: nothing may be written.
    --kill-at) sigkill_at=$2; shift ;;
    # The record (~/Orvane/ewaybill.db) passes SQLite's integrity check after each run.
    --record-intact) record_intact=1 ;;
    # The record is the PostgreSQL server of with_postgresql.sh: no file is made.
    --record-on-server) config+=("STORE_URL=postgresql://postgres@127.0.0.1:$EWAYBILL_TEST_PG_PORT/postgres"); record_on_server=1 ;;
    # A second run in the same home, against a simulator started with this scenario.
    --second-scenario) second_scenario=$2; shift ;;
    # The second run's simulator answered exactly N Go presses.
    --second-gos) second_gos=$2; shift ;;
    # The second run shows no login panel, and its simulator sees no request at all.
    --expect-no-login) expect_no_login=1 ;;
    # The second run's CSV files are byte for byte the first run's.
    --same-files) same_files=1 ;;
    # The second run's ewaybill_changes.csv lists what the second scenario's row_changes
    # changed, as the simulator's /__control/changes says; the scenarios differ in those only.
    --expect-changes) expect_changes=1 ;;
    --second-expect-log) second_log+=("$2"); shift ;;
    --second-expect-once) second_once+=("$2"); shift ;;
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
    # The run reconciles its outward e-way bills with a planted books register.
    --books-outward) books_outward=1 ;;
    --books-outward-gstr1) books_outward=1; books_gstr1=1 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
    esac
    shift
done
((${#fail_chunks[@]})) && expect_open=1
if [ -z "$second_scenario" ] &&
    { ((sigkill_at || expect_no_login || same_files || expect_changes)) || [ -n "$second_gos" ] ||
        ((${#second_log[@]} + ${#second_once[@]})); }; then
    echo "--kill-at and the second run's checks need --second-scenario" >&2
    exit 2
fi
if ((books_outward)) && ! grep -qw outward <<<"$families"; then
    echo "--books-outward needs the outward family" >&2
    exit 2
fi
all_families=$families

source "$(dirname "$0")/../lib.sh"
# The program's log is kept after the run when asked for.
before_cleanup() { [ -z "$save_log" ] || cp "$log" "$save_log" 2>/dev/null || true; }

# ---- the simulator and the user's files ----
start_simulator "$scenario" --password "$password"
if ((books_outward)); then
    # The run's outward rows chunk by chunk, as the program fetches them.
    : >"$work/books_expected.json"
    while read -r s e; do
        curl -fsS -G "${portal}__control/expected" --data-urlencode "family=outward" \
            --data-urlencode "from=$s" --data-urlencode "to=$e" --data-urlencode "user=demo-user" \
            >>"$work/books_expected.json" || fail "no expected rows from the simulator"
    done < <(date_chunks "$from" "$to")
    mkdir -p "$home/Books"
    books_file="$home/Books/sales_register.csv" books_form=()
    if ((books_gstr1)); then
        books_file="$home/Books/gstr1_april.json" books_form=(--gstr1)
    fi
    /usr/bin/python3 "$(dirname "$0")/make_books.py" "${books_form[@]+"${books_form[@]}"}" \
        "$work/books_expected.json" "$books_file" "$work/books_plan.json" >&2 ||
        fail "the books could not be made"
    config+=("BOOKS_OUTWARD=$books_file")
fi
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
count_records() { grep -cF -- "$1" "$log" || true; }
# Ends every process of this run's home but this script (a killed program leaves its driver
# and browser), and waits until they are gone.
end_home_processes() {
    local other
    for other in $(grep -lzx "HOME=$home" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3); do
        [ "$other" = "$$" ] || kill -9 "$other" 2>/dev/null || true
    done
    for _ in $(seq 1 50); do
        [ -z "$(grep -lzx "HOME=$home" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 |
            grep -vx "$$")" ] && return 0
        sleep 0.2
    done
    fail "processes of the killed run did not end"
}

# Runs the program until it ends, typing at the login panels. Phase 1 carries out the
# interruptions asked for (driver kill, close, signal, SIGKILL, retry); phase 2 only logs in,
# or with --expect-no-login fails at any login panel.
drive_run() {
    local phase=$1
    start_program
    # The program's own window, by its exact title: never the browser's, whose page shows
    # the portal's name too. A run that needs no browser may be over before it is found.
    if ((phase == 1)); then
        find_program_window "$module"
    else
        window=""
        for _ in $(seq 1 300); do
            window=$(xdotool search --onlyvisible --name "^E-Waybill - $module\$" 2>/dev/null |
                head -n1) || true
            [ -n "$window" ] || ! kill -0 "$pid" 2>/dev/null || { sleep 0.2; continue; }
            break
        done
        [ -n "$window" ] || ! kill -0 "$pid" 2>/dev/null || fail "no progress window"
    fi
    typed_panel="" killed=0 retried=0 closed_at="" sigkilled=0
    local started=$SECONDS panel value
    while kill -0 "$pid" 2>/dev/null; do
        ((SECONDS - started < limit)) || fail "the run did not end within $limit s"
        panel=$(shown_panel)
        # Once per shown panel: the panel's own text is the simulator's only while it stands.
        if [ -z "$panel" ]; then
            typed_panel=""
        elif [ "$panel" != "$typed_panel" ]; then
            ((phase == 2 && expect_no_login)) && fail "the second run shows the $panel panel"
            value=$(state_field "$panel")
            # An OTP entry before the portal sent one is not the OTP panel.
            if [ -n "$value" ]; then
                type_at_panel "$panel" "$value"
                typed_panel=$panel
                typed+=("$value")
            fi
        fi
        if ((phase == 2)); then
            sleep 1
            continue
        fi
        if ((kill_driver && !killed)) &&
            (($(count_records "Clicked 'Export to Excel' button") >= kill_at)); then
            driver_pid=$(pgrep -P "$pid" -x chromedriver | head -n1 || true)
            [ -n "$driver_pid" ] || fail "no chromedriver child of the program"
            kill -9 "$driver_pid"
            killed=1
        fi
        if ((sigkill_at)) &&
            (($(count_records "Clicked 'Export to Excel' button") >= sigkill_at)); then
            kill -9 "$pid"
            sigkilled=1
            break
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
    local expected_status=0
    if [ -n "$closed_at" ] && [ -n "$close_by" ]; then
        expected_status=$((128 + $(kill -l "$close_by")))
    fi
    ((sigkilled)) && expected_status=$((128 + 9))
    wait_for_exit 30 "$expected_status"
    # Nothing cleans up after a killed program: its driver and browser go the same way.
    ((sigkilled)) && end_home_processes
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
    return 0
}

# The complete file of each family in $families holds the simulator's rows of every chunk but
# those in fail_chunks, and its workbook the same cells.
check_complete_files() {
    local family chunk s e skip f kept csv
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
}

check_log_lines() {
    local line
    for line in "${expect_log[@]+"${expect_log[@]}"}"; do
        grep -qF -- "$line" "$log" || fail "no log line: $line"
    done
    for line in "${expect_once[@]+"${expect_once[@]}"}"; do
        [ "$(grep -cF -- "$line" "$log")" = 1 ] || fail "not exactly one log line: $line"
    done
    grep -qF -- "$password" "$log" && fail "the password is in the log"
    return 0
}

# The reconciliation workbook and CSV file hold the planted differences, and the log gives
# the number of documents needing a look that the workbook shows.
check_reconciliation() {
    local workbook="$home/Orvane/ewaybill_reconciliation_outward.xlsx" count saved
    [ -f "$workbook" ] || fail "no $workbook"
    [ -f "${workbook%.xlsx}.csv" ] || fail "no ${workbook%.xlsx}.csv"
    count=$(/usr/bin/python3 "$(dirname "$0")/check_reconciliation.py" "$work/books_plan.json" \
        "$workbook" "${workbook%.xlsx}.csv") || fail "the reconciliation is not as planted"
    saved=$(grep -F -- "Reconciliation with the books saved:" "$log") ||
        fail "no record of the reconciliation"
    grep -qF -- "($count documents need a look)" <<<"$saved" ||
        fail "the log's count is not the workbook's $count: $saved"
    # The command gives the same rows from the record the run kept.
    local command="$(dirname "$program")/ewaybill-reconcile"
    HOME="$home" "$command" --family outward --books "$books_file" \
        --from "$from" --to "$to" "$work/from_record.xlsx" >&2 ||
        fail "ewaybill-reconcile failed on the run's record"
    cmp "$work/from_record.csv" "${workbook%.xlsx}.csv" ||
        fail "ewaybill-reconcile's CSV differs from the harvest's"
    /usr/bin/python3 "$(dirname "$0")/check_reconciliation.py" "$work/books_plan.json" \
        "$work/from_record.xlsx" "$work/from_record.csv" >/dev/null ||
        fail "ewaybill-reconcile's workbook is not as planted"
}

check_record_intact() {
    local db="$home/Orvane/ewaybill.db" answer
    [ -f "$db" ] || fail "no record $db"
    answer=$(python3 -c 'import sqlite3, sys
print(sqlite3.connect(sys.argv[1]).execute("PRAGMA integrity_check").fetchone()[0])' "$db") ||
        fail "the record cannot be read"
    [ "$answer" = ok ] || fail "the record fails its integrity check: $answer"
}

# The changes file the second run should write: the simulator's changes of each family's
# chunks, in the run's order; the previous fetch as "{previous fetch}", which stands for the
# time the real file gives.
expected_changes_csv() {
    local family chunk s e
    printf '\xef\xbb\xbfsep=,\n'
    printf 'account,family,EWB No.,change,column,before,after,previous fetch\r\n'
    for family in $all_families; do
        for chunk in "${chunks[@]}"; do
            read -r s e <<<"$chunk"
            curl -fsS -G "${portal}__control/changes" --data-urlencode "family=$family" \
                --data-urlencode "from=$s" --data-urlencode "to=$e" |
                jq -j --arg account demo-user '
                    def cell: if test("[\",\r\n]") then "\"" + gsub("\""; "\"\"") + "\"" else . end;
                    .family as $family | .changes[]
                    | [$account, $family, .ewb_no, .change, .column, .before, .after]
                    | map(cell) | join(",") + ",{previous fetch}\r\n"'
        done
    done
}

mapfile -t chunks < <(date_chunks "$from" "$to")
typed=()
drive_run 1

# ---- the checks ----
# A killed driver or a closed window ends the run early: only partial files are written.
((kill_driver || close_at || sigkill_at)) && families=""
check_complete_files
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

check_log_lines
for expected in "${header_cells[@]+"${header_cells[@]}"}"; do
    read -r family name <<<"$expected"
    sed -n 2p "$home/Orvane/ewaybill_$family.csv" | tr -d '\r' | tr ',' '\n' | grep -qxF -- "$name" ||
        fail "no column $name in the $family header"
done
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
((kill_driver || close_at || sigkill_at)) || leftover=$(find "$home/Orvane" "$home/Downloads" -name 'CommonReport*' ! -path "$planted")
[ -z "${leftover:-}" ] || fail "exports left behind: $leftover"
((record_intact)) && check_record_intact
if ((record_on_server)) && [ -e "$home/Orvane/ewaybill.db" ]; then
    fail "a record file was made beside the server's"
fi
((books_outward)) && check_reconciliation

if [ -z "$second_scenario" ]; then
    echo "PASS"
    exit 0
fi

# ---- the second run: same home, same portal address, a simulator of its own ----
if ((expect_changes)); then
    [ "$(jq -S 'del(.row_changes)' <<<"$scenario")" = "$(jq -S 'del(.row_changes)' <<<"$second_scenario")" ] &&
        [ "$(jq -c '.row_changes // []' <<<"$scenario")" = '[]' ] ||
        fail "--expect-changes needs a second scenario that only adds row_changes to the first"
fi
mkdir -p "$work/first"
for family in $all_families; do
    [ ! -e "$home/Orvane/ewaybill_$family.csv" ] || cp -p "$home/Orvane/ewaybill_$family.csv" "$work/first/"
done
find "$home/Orvane" "$home/Downloads" -name 'CommonReport*' ! -path "$planted" | sort \
    >"$work/exports_before_second"
port=$(tr -d '[:space:]' <"$work/port")
kill "$sim_pid"
wait "$sim_pid" 2>/dev/null || true
rm -f "$work/port"
start_simulator "$second_scenario" --password "$password" --port "$port"
log=$work/app2.log
families=$all_families fail_chunks=() expect_log=("${second_log[@]+"${second_log[@]}"}")
expect_once=("${second_once[@]+"${second_once[@]}"}")
drive_run 2
check_complete_files
check_log_lines
if ((same_files)); then
    for family in $all_families; do
        if [ -e "$work/first/ewaybill_$family.csv" ]; then
            cmp "$work/first/ewaybill_$family.csv" "$home/Orvane/ewaybill_$family.csv" ||
                fail "the second run's $family file differs from the first run's"
        fi
    done
fi
if [ -n "$second_gos" ]; then
    gos=$(state_field gos)
    [ "$gos" = "$second_gos" ] || fail "the second run pressed Go $gos times, expected $second_gos"
fi
if ((expect_no_login)); then
    # The script's own control requests aside.
    requests=$(control log | jq '[.requests[] | select(.path | startswith("/__control/") | not)] | length')
    [ "$requests" = 0 ] || fail "the second run sent the portal $requests requests"
fi
if ((expect_changes)); then
    expected_changes_csv >"$work/expected_changes.csv"
    changes="$home/Orvane/ewaybill_changes.csv"
    [ -f "$changes" ] || fail "no $changes"
    # The previous fetch is the first run's time, to the minute.
    sed -E $'3,$ s#,[0-3][0-9]/[01][0-9]/20[0-9]{2} [0-2][0-9]:[0-5][0-9]\r$#,{previous fetch}\r#' \
        "$changes" >"$work/changes_seen.csv"
    cmp "$work/expected_changes.csv" "$work/changes_seen.csv" ||
        fail "$changes differs: $(diff <(cat -A "$work/expected_changes.csv") <(cat -A "$changes"))"
    [ -f "$home/Orvane/ewaybill_changes.xlsx" ] || fail "no ewaybill_changes.xlsx"
fi
# A killed run's browser may leave its download half-way; the second run must leave none.
leftover=$(find "$home/Orvane" "$home/Downloads" -name 'CommonReport*' ! -path "$planted" |
    sort | comm -23 - "$work/exports_before_second")
[ -z "${leftover:-}" ] || fail "exports left behind after the second run: $leftover"
[ -z "$(find "$home/Orvane" -name '*.partial.csv')" ] || fail "partial files after the second run"
((record_intact)) && check_record_intact
if ((record_on_server)) && [ -e "$home/Orvane/ewaybill.db" ]; then
    fail "a record file was made beside the server's"
fi
echo "PASS"
