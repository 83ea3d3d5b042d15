#!/usr/bin/env bash
# One whole run of ewaybill against the portal simulator, with xdotool playing the user
# who types the captcha and the OTP; then the CSV files are compared byte for byte with
# the simulator's expected rows. Needs an X display (run it under with_xvfb.sh).
set -euo pipefail

ewaybill="" sim="" closer="" probe="" scenario='{}' module="outward" from="" to="" families="outward"
fail_chunks=() expect_log=() save_log="" plant=0 kill_driver=0 expect_open=0 limit=400
password="e2e-Pass-7c1d"
while (($#)); do
    case "$1" in
    --ewaybill) ewaybill=$2; shift ;;
    --sim) sim=$2; shift ;;
    --closer) closer=$2; shift ;;
    --probe) probe=$2; shift ;;
    --scenario) scenario=$2; shift ;;
    --module) module=$2; shift ;;
    --from) from=$2; shift ;;
    --to) to=$2; shift ;;
    --families) families=$2; shift ;;
    --fail-chunk) fail_chunks+=("$2"); shift ;;  # "family start end", expected to fail
    --expect-log) expect_log+=("$2"); shift ;;
    --save-log) save_log=$2; shift ;;  # keeps the program's log there
    --plant-download) plant=1 ;;
    --kill-driver) kill_driver=1 ;;
    --limit) limit=$2; shift ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
    esac
    shift
done
((${#fail_chunks[@]})) && expect_open=1

work=$(mktemp -d /tmp/ewaybill-e2e.XXXXXX)
export HOME=$work/home
mkdir -p "$HOME/Orvane" "$HOME/Downloads"
sim_pid="" app_pid=""

fail() {
    echo "FAIL: $*" >&2
    echo "---- program log (last 60 lines) ----" >&2
    tail -n 60 "$work/app.log" >&2 2>/dev/null || true
    exit 1
}

# Ends what this run started: the program, the simulator, and any browser left behind
# by a killed driver (found by the HOME that only this run uses).
cleanup() {
    [ -n "$save_log" ] && cp "$work/app.log" "$save_log" 2>/dev/null || true
    [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null || true
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
    local pid
    for pid in $(grep -lzx "HOME=$HOME" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3); do
        [ "$pid" != "$$" ] && kill -9 "$pid" 2>/dev/null || true
    done
    [ -n "$sim_pid" ] && wait "$sim_pid" 2>/dev/null || true
    [ -n "${KEEP_E2E_WORK:-}" ] && echo "kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT

# ---- the simulator ----
printf '%s\n' "$scenario" >"$work/scenario.json"
"$sim" --port-file "$work/port" --scenario "$work/scenario.json" --password "$password" \
    >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 1 100); do
    [ -s "$work/port" ] && break
    sleep 0.1
done
[ -s "$work/port" ] || fail "the simulator did not start: $(cat "$work/sim.log")"
base="http://127.0.0.1:$(cat "$work/port")"
control() { curl -fsS "$base/__control/$1"; }

# ---- the user's files ----
printf '%s,demo-user,%s,%s,%s\n' "$module" "$password" "$from" "$to" >"$HOME/Orvane/login3.txt"
printf 'CHROME_DRIVER_PATH=/usr/bin/chromedriver\nEWAYBILL_HOME_URL=%s/\n' "$base" \
    >"$HOME/Orvane/config.env"
planted="$HOME/Downloads/CommonReport.xls"
if ((plant)); then
    printf '<table><tr><td>kept by the user</td></tr></table>' >"$planted"
    touch -d '2024-01-02 03:04:05' "$planted"
    planted_before=$(stat -c '%s %Y' "$planted")
fi

# ---- the run ----
(cd "$work" && exec "$ewaybill") 2>"$work/app.log" &
app_pid=$!

# The program's own window, by its exact title: never the browser's, whose page shows
# the portal's name too.
window=$(timeout 60 xdotool search --sync --onlyvisible --name "^E-Waybill - $module\$" | head -n1) ||
    fail "no program window"
[ -n "$window" ] || fail "no program window"

# Non-blue pixels: the top of the captcha picture at (200, 10) (the idle status line
# starts at y 45), and the OTP entry's top edge at (260, 91). The browser may lie over
# the window: it is raised and given time to repaint before it is read, and a panel
# counts as shown only when two readings agree.
panel_pixels() {
    xdotool windowraise "$window" || return 1
    sleep 0.2
    echo "$("$probe" "$window" 200 10 200 30 | cut -d' ' -f1) $("$probe" "$window" 260 91 20 2 | cut -d' ' -f1)"
}
shown_panel() {
    local first second picture entry
    first=$(panel_pixels) || return 0
    second=$(panel_pixels) || return 0
    [ "$first" = "$second" ] || return 0
    read -r picture entry <<<"$first"
    if ((picture > 0)); then
        echo captcha
    elif ((entry > 0)); then
        echo otp
    fi
}
# With no window manager, keys go to the focused window, or to the one under the pointer
# once focus is lost: the pointer is put on ours so no key can reach the browser.
type_into_window() {
    xdotool windowraise "$window"
    xdotool mousemove --window "$window" 10 10
    xdotool windowfocus --sync "$window"
    xdotool type --delay 30 "$1"
    xdotool key Return
}

typed_panel="" killed=0 status=""
started=$SECONDS
while kill -0 "$app_pid" 2>/dev/null; do
    ((SECONDS - started < limit)) || fail "the run did not end within $limit s"
    panel=$(shown_panel)
    # Once per shown panel: the panel's own text is the simulator's only while it stands.
    if [ -z "$panel" ]; then
        typed_panel=""
    elif [ "$panel" != "$typed_panel" ]; then
        value=$(control state | jq -r ".$panel // empty")
        # An OTP entry before the portal sent one is not the OTP panel.
        if [ -n "$value" ]; then
            type_into_window "$value"
            typed_panel=$panel
        fi
    fi
    if ((kill_driver && !killed)) && grep -q "Clicked 'Export to Excel' button" "$work/app.log"; then
        driver_pid=$(pgrep -P "$app_pid" -x chromedriver | head -n1 || true)
        [ -n "$driver_pid" ] || fail "no chromedriver child of the program"
        kill -9 "$driver_pid"
        killed=1
    fi
    if ((expect_open)) && grep -q "Failed date chunks" "$work/app.log"; then
        sleep 5
        kill -0 "$app_pid" 2>/dev/null || fail "the window closed after failed chunks"
        "$closer" "$window"
        break
    fi
    sleep 1
done
for _ in $(seq 1 300); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end after its window closed"
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" = 0 ] || fail "exit status $status"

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
        ((skip)) || curl -fsS -G "$base/__control/expected" --data-urlencode "family=$family" \
            --data-urlencode "from=$s" --data-urlencode "to=$e" >>"$work/expected.json"
    done
    jq -s -j '
        def cell: if test("[\",\r\n]") then "\"" + gsub("\""; "\"\"") + "\"" else . end;
        def line: map(cell) | join(",") + "\r\n";
        [.[] | select(.rows | length > 0)] as $c
        | if ($c | length) == 0 then empty
          else "\ufeffsep=,\n" + ($c[0].header | line) + ([$c[].rows[] | line] | join(""))
          end' "$work/expected.json" >"$work/expected.csv"
    csv="$HOME/Orvane/ewaybill_$family.csv"
    if [ -s "$work/expected.csv" ]; then
        [ -f "$csv" ] || fail "no $csv"
        cmp "$work/expected.csv" "$csv" || fail "$csv differs from the simulator's rows"
        grep -qF "[INFO] - $family report saved: $csv" "$work/app.log" || fail "no saved record"
    else
        [ ! -e "$csv" ] || fail "$csv written for a family without rows"
    fi
done

for line in "${expect_log[@]+"${expect_log[@]}"}"; do
    grep -qF -- "$line" "$work/app.log" || fail "no log line: $line"
done
grep -qF -- "$password" "$work/app.log" && fail "the password is in the log"
if ((plant)); then
    [ "$(stat -c '%s %Y' "$planted")" = "$planted_before" ] || fail "the planted file changed"
fi
((kill_driver)) || leftover=$(find "$HOME/Orvane" "$HOME/Downloads" -name 'CommonReport*' ! -path "$planted")
[ -z "${leftover:-}" ] || fail "exports left behind: $leftover"
echo "PASS"
