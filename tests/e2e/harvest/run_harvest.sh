#!/usr/bin/env bash
# One whole run of ewaybill against the portal simulator, with xdotool playing the user
# who types the captcha and the OTP; then the CSV files are compared byte for byte with
# the simulator's expected rows. Needs an X display (run it under with_xvfb.sh).
# With --expect-saved (or --expect-saved none), the pages saved for diagnosis are checked too.
set -euo pipefail

program="" portal_sim="" window_tool="" scenario='{}' module="outward" from="" to="" families="outward"
fail_chunks=() expect_log=() save_log="" plant=0 kill_driver=0 expect_open=0 limit=400
password="e2e-Pass-7c1d" config=() stop_record="Failed date chunks" expect_saved=() check_saved=0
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
    --save-log) save_log=$2; shift ;;  # keeps the program's log there
    --plant-download) plant=1 ;;
    --kill-driver) kill_driver=1 ;;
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

typed_panel="" killed=0 typed=()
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
            type_into_window "$window" "$value"
            typed_panel=$panel
            typed+=("$value")
        fi
    fi
    if ((kill_driver && !killed)) && has_record "Clicked 'Export to Excel' button"; then
        driver_pid=$(pgrep -P "$pid" -x chromedriver | head -n1 || true)
        [ -n "$driver_pid" ] || fail "no chromedriver child of the program"
        kill -9 "$driver_pid"
        killed=1
    fi
    if ((expect_open)) && has_record "$stop_record"; then
        sleep 5
        kill -0 "$pid" 2>/dev/null || fail "the window closed after: $stop_record"
        close_window "$window"
        break
    fi
    sleep 1
done
wait_for_exit 30 0

# ---- the checks ----
iso() { IFS=/ read -r d m y <<<"$1"; printf '%s-%s-%s' "$y" "$m" "$d"; }
dmy() { date -u -d "$1" +%d/%m/%Y; }
chunks=()
day=$(iso "$from") last=$(iso "$to")
while [[ ! "$day" > "$last" ]]; do
    end=$(date -u -d "$day +4 days" +%F)
    [[ "$end" > "$last" ]] && end=$last
    chunks+=("$(dmy "$day") $(dmy "$end")")
    day=$(date -u -d "$end +1 day" +%F)
done

# A killed driver leaves the rows to chance: the shutdown races the CSV writing.
((kill_driver)) && families=""
for family in $families; do
    : >"$work/expected.json"
    for chunk in "${chunks[@]}"; do
        read -r s e <<<"$chunk"
        skip=0
        for f in "${fail_chunks[@]+"${fail_chunks[@]}"}"; do
            [ "$f" = "$family $s $e" ] && skip=1
        done
        ((skip)) || curl -fsS -G "${portal}__control/expected" --data-urlencode "family=$family" \
            --data-urlencode "from=$s" --data-urlencode "to=$e" >>"$work/expected.json"
    done
    jq -s -j '
        def cell: if test("[\",\r\n]") then "\"" + gsub("\""; "\"\"") + "\"" else . end;
        def line: map(cell) | join(",") + "\r\n";
        [.[] | select(.rows | length > 0)] as $c
        | if ($c | length) == 0 then empty
          else "\ufeffsep=,\n" + ($c[0].header | line) + ([$c[].rows[] | line] | join(""))
          end' "$work/expected.json" >"$work/expected.csv"
    csv="$home/Orvane/ewaybill_$family.csv"
    if [ -s "$work/expected.csv" ]; then
        [ -f "$csv" ] || fail "no $csv"
        cmp "$work/expected.csv" "$csv" || fail "$csv differs from the simulator's rows"
        grep -qF "[INFO] - $family report saved: $csv" "$log" || fail "no saved record"
    else
        [ ! -e "$csv" ] || fail "$csv written for a family without rows"
    fi
done

for line in "${expect_log[@]+"${expect_log[@]}"}"; do
    grep -qF -- "$line" "$log" || fail "no log line: $line"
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
((kill_driver)) || leftover=$(find "$home/Orvane" "$home/Downloads" -name 'CommonReport*' ! -path "$planted")
[ -z "${leftover:-}" ] || fail "exports left behind: $leftover"
echo "PASS"
