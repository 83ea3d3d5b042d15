# Shared by the whole-program test scripts, which source it: a home folder of their
# own, the portal simulator, the program, its window, and the cleanup of all of them.
# The sourcing script sets program, window_tool, case_name and, with a simulator,
# portal_sim; it may define before_cleanup for what it started itself.

work=$(mktemp -d /tmp/ewaybill-e2e.XXXXXX)
home=$work/home
log=$work/app.log
mkdir -p "$home"
pid="" sim_pid="" portal="" window=""

fail() {
    echo "FAIL${case_name:+ ($case_name)}: $*" >&2
    echo "--- program's standard error (last 100 lines) ---" >&2
    tail -n 100 "$log" >&2 2>/dev/null || true
    if [ -n "$portal" ]; then
        echo "--- simulator's requests and events (last 4000 bytes) ---" >&2
        curl -s --max-time 5 "${portal}__control/log" | tail -c 4000 >&2 || true
        echo >&2
    fi
    exit 1
}

# Ends what this run started: the program and whatever it started (a killed driver
# leaves its browser behind), found by the home folder only this run uses.
e2e_cleanup() {
    if declare -F before_cleanup >/dev/null; then
        before_cleanup
    fi
    [ -z "$pid" ] || kill -9 "$pid" 2>/dev/null || true
    local other
    for other in $(grep -lzx "HOME=$home" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3); do
        [ "$other" = "$$" ] || kill -9 "$other" 2>/dev/null || true
    done
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    if [ -n "${KEEP_E2E_WORK:-}" ]; then
        echo "kept $work" >&2
    else
        rm -rf "$work"
    fi
    return 0
}
trap e2e_cleanup EXIT

port_open() { (exec 3<>/dev/tcp/127.0.0.1/"$1") 2>/dev/null; }
free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# Starts the simulator with scenario $1 (JSON) and further options; sets portal.
start_simulator() {
    printf '%s\n' "$1" >"$work/scenario.json"
    shift
    "$portal_sim" --scenario "$work/scenario.json" --port-file "$work/port" "$@" \
        >"$work/sim.log" 2>&1 &
    sim_pid=$!
    for _ in $(seq 1 100); do
        [ -s "$work/port" ] && break
        sleep 0.1
    done
    [ -s "$work/port" ] || fail "the portal simulator did not start: $(cat "$work/sim.log")"
    portal="http://127.0.0.1:$(tr -d '[:space:]' <"$work/port")/"
}
control() { curl -fsS --max-time 5 "${portal}__control/$1"; }
state_field() { control state | jq -r ".$1 // empty"; }
count_events() {
    control log | jq --arg name "$1" '[.events[] | select((.event // .type) == $name)] | length'
}

# The chunks of at most five days from $1 to $2 (DD/MM/YYYY), one "start end" a line.
date_chunks() {
    local d m y day last end
    IFS=/ read -r d m y <<<"$1"
    day="$y-$m-$d"
    IFS=/ read -r d m y <<<"$2"
    last="$y-$m-$d"
    while [[ ! "$day" > "$last" ]]; do
        end=$(date -u -d "$day +4 days" +%F)
        [[ "$end" > "$last" ]] && end=$last
        echo "$(date -u -d "$day" +%d/%m/%Y) $(date -u -d "$end" +%d/%m/%Y)"
        day=$(date -u -d "$end +1 day" +%F)
    done
}

# The CSV bytes of the simulator's rows of user $1 ("": its one user) for family $2 over the
# chunks "start end" that follow; nothing when no chunk has rows.
expected_csv() {
    local user=$1 family=$2 chunk s e
    shift 2
    : >"$work/expected.json"
    for chunk in "$@"; do
        read -r s e <<<"$chunk"
        curl -fsS -G "${portal}__control/expected" --data-urlencode "family=$family" \
            --data-urlencode "from=$s" --data-urlencode "to=$e" \
            ${user:+--data-urlencode "user=$user"} >>"$work/expected.json"
    done
    # Columns are matched by name and occurrence; a new column goes after the one it follows
    # where it first appears; a row lacking a column has it empty.
    jq -s -j '
        def cell: if test("[\",\r\n]") then "\"" + gsub("\""; "\"\"") + "\"" else . end;
        def line: map(cell) | join(",") + "\r\n";
        def keyed: . as $h | [range(0; length) as $i | [$h[$i], ([$h[:$i][] | select(. == $h[$i])] | length)]];
        def add_new($k): reduce $k[] as $key ({cols: ., after: 0};
            (.cols | index([$key])) as $at
            | if $at == null then .cols = .cols[:.after] + [$key] + .cols[.after:] | .after += 1
              else .after = $at + 1 end) | .cols;
        def rows_under($m): (.header | keyed) as $k | ($k | length) as $h
            | [$m[] as $key | $k | index([$key])] as $src
            | .rows[] | . as $r | length as $n
            | (if $n >= $h then ($m | length)
               else ([range(0; $m | length) | select($src[.] != null and $src[.] < $n)] | max // -1) + 1
               end) as $w
            | [range(0; $w) | $src[.] as $s | if $s == null then "" else ($r[$s] // "") end]
              + (if $n >= $h then $r[$h:] else [] end);
        [.[] | select(.rows | length > 0)] as $c
        | if ($c | length) == 0 then empty
          else (reduce ($c[] | .header | keyed) as $k ([]; add_new($k))) as $m
          | "\ufeffsep=,\n" + ($m | map(.[0]) | line) + ([$c[] | rows_under($m) | line] | join(""))
          end' "$work/expected.json"
}

# The run file's line $1 and config.env's lines after it.
write_user_files() {
    mkdir -p "$home/Orvane" "$home/Downloads"
    printf '%s\n' "$1" >"$home/Orvane/login3.txt"
    shift
    printf '%s\n' "$@" >"$home/Orvane/config.env"
}

# Starts the program in its home; arguments go to env (e.g. -u NAME) before it.
start_program() {
    (cd "$home" && HOME="$home" exec env "$@" "$program") 2>"$log" &
    pid=$!
}

# Waits up to $1 seconds for the program to end and checks its exit status against $2.
wait_for_exit() {
    for _ in $(seq 1 $(($1 * 5))); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
    done
    kill -0 "$pid" 2>/dev/null && fail "the program did not end"
    status=0
    wait "$pid" || status=$?
    pid=""
    [ "$status" = "$2" ] || fail "exit status $status, expected $2"
}

# Waits up to $2 seconds for the command $1 to succeed while the program runs.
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

has_record() { grep -qF -- "$1" "$log"; }
check_record() { has_record "$1" || fail "no record \"$1\""; }
check_no_record() { if has_record "$1"; then fail "unexpected record \"$1\""; fi; }
check_password_not_logged() {
    if grep -qF -- "$1" "$log"; then
        fail "the password reached the log"
    fi
}

# The visible window whose title matches $1 exactly; gives up after ${2:-30} s. A search fails
# when a window it looks at goes away meanwhile (the browser's come and go), so it is tried
# again rather than given up.
find_window() {
    local found end=$((SECONDS + ${2:-30}))
    while ((SECONDS < end)); do
        found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1) || true
        [ -z "$found" ] || { echo "$found"; return 0; }
        sleep 0.2
    done
    return 1
}
find_program_window() {
    window=$(find_window "^E-Waybill - $1\$" 60) || fail "no progress window"
}

# With no window manager, keys go to the focused window, or to the one under the
# pointer once focus is lost. Only the error dialogs are given the focus here: a panel
# must take the keyboard itself, so the panels' helpers below never move it.
focus_window() {
    xdotool windowraise "$1"
    xdotool mousemove --window "$1" 10 10
    xdotool windowfocus --sync "$1"
}
press_return_in() {
    focus_window "$1"
    xdotool key Return
}

# A person looks at the panel for a moment, then types into whichever window has the
# keyboard: that must be the program's window.
check_keyboard_at_panel() {
    sleep 1.5
    local focused name
    focused=$(xdotool getwindowfocus 2>/dev/null) || focused=""
    if [ "$focused" != "$window" ]; then
        name=$(xdotool getwindowfocus getwindowname 2>/dev/null) || name="none"
        fail "at the $1 panel the keyboard is with \"$name\", not the program's window"
    fi
}
# Types $2 and Return at the panel $1 (captcha, otp, password), as a person does.
type_at_panel() {
    check_keyboard_at_panel "$1"
    xdotool type --delay 40 "$2"
    xdotool key Return
}
# Return at the Retry button, which must have the keyboard.
press_return_at_retry() {
    check_keyboard_at_panel retry
    xdotool key Return
}

close_window() { "$window_tool" close "$1" || fail "close request not sent"; }

# The program window's pixels in a rectangle: how many differ from its light blue, and a
# hash. The window is raised and given time to repaint first, since the browser may lie
# over it.
window_pixels() {
    xdotool windowraise "$window"
    sleep 0.2
    "$window_tool" probe "$window" "$@" | cut -d' ' -f1
}
window_hash() { "$window_tool" probe "$window" "$@" | cut -d' ' -f2; }

# The top of the captcha picture at (200, 10) (the idle status line starts at y 45),
# and the OTP entry's top edge at (260, 91).
picture_pixels() { window_pixels 200 10 200 30; }
picture_hash() { window_hash 200 10 200 30; }
otp_entry_pixels() { window_pixels 260 91 20 2; }
# The Retry button stands centred under the bar, from y 130.
retry_button_shown() { [ "$(window_pixels 260 135 80 10)" -gt 0 ]; }
captcha_panel_shown() { [ "$(picture_pixels)" -gt 0 ]; }
otp_panel_shown() { [ "$(picture_pixels)" -eq 0 ] && [ "$(otp_entry_pixels)" -gt 0 ]; }
# "captcha", "otp" or nothing: a panel counts only when two readings agree.
shown_panel() {
    local first second picture entry
    first="$(picture_pixels) $(otp_entry_pixels)" || return 0
    second="$(picture_pixels) $(otp_entry_pixels)" || return 0
    [ "$first" = "$second" ] || return 0
    read -r picture entry <<<"$first"
    if ((picture > 0)); then
        echo captcha
    elif ((entry > 0)); then
        echo otp
    fi
}

# An empty bar looks the same near its left end as near its right end; a filled
# part makes the left end differ. $1 is the bar's top (95 idle, 155 with a panel).
bar_empty() {
    local top=$(($1 + 5))
    [ "$(window_hash 100 "$top" 40 4)" = "$(window_hash 460 "$top" 40 4)" ]
}
