#!/usr/bin/env bash
# One whole run of ewaybill over several accounts against the portal simulator's users, with
# xdotool playing the person who types each account's captcha and OTP, and a password when the
# password panel asks. Then each account's files are compared byte for byte with the simulator's
# rows of that user, the run summary line by line, and the keyring's entries with what they
# should hold. Needs an X display and a Secret Service of its own: run it under with_xvfb.sh
# and with_secret_service.sh.
set -euo pipefail

program="" portal_sim="" window_tool="" scenario="" limit=300
accounts=() expect_log=() expect_events=() keyring_entries=() expect_keyring=()
declare -A typed_passwords=()
no_secret_service=0 url_without_slash=0
while (($#)); do
    case "$1" in
    --ewaybill) program=$2; shift ;;
    --sim) portal_sim=$2; shift ;;
    --window-tool) window_tool=$2; shift ;;
    --scenario) scenario=$2; shift ;;  # with the simulator's "users"
    # "module,user,password,from,to": one line of the run file; module outward, inward,
    # others or all.
    --account) accounts+=("$2"); shift ;;
    # "USER PASSWORD": what the person types when the password panel asks for USER.
    --type-password) typed_passwords[${2%% *}]=${2#* }; shift ;;
    # "USER PASSWORD": stored in the keyring with secret-tool before the run.
    --keyring-entry) keyring_entries+=("$2"); shift ;;
    # "USER PASSWORD", or "USER" alone for no entry: the keyring after the run.
    --expect-keyring) expect_keyring+=("$2"); shift ;;
    # The program's session bus leads nowhere: no keyring can be reached.
    --no-secret-service) no_secret_service=1 ;;
    # config.env gives the portal's address without its final "/".
    --url-without-slash) url_without_slash=1 ;;
    --expect-log) expect_log+=("$2"); shift ;;
    # "EVENT USER COUNT": the simulator logged EVENT for USER exactly COUNT times.
    --expect-events) expect_events+=("$2"); shift ;;
    --limit) limit=$2; shift ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
    esac
    shift
done
[ "${EWAYBILL_TEST_KEYRING:-}" = 1 ] || { echo "run under tests/with_secret_service.sh" >&2; exit 2; }

source "$(dirname "$0")/../lib.sh"

families_of() {
    case "$1" in
    all) echo "outward inward others" ;;
    outward | inward | others) echo "$1" ;;
    *) fail "module $1 is not one of outward, inward, others, all" ;;
    esac
}
keyring_key() { printf '%s@%s' "$1" "$portal"; }
keyring_lookup() {
    secret-tool lookup user "$(keyring_key "$1")" server ewaybill type plaintext 2>/dev/null || true
}

# Every password of the run, to look for where none belongs.
secrets=()
for line in "${accounts[@]}"; do
    IFS=, read -r _ _ password _ <<<"$line"
    [ -z "$password" ] || secrets+=("$password")
done
for entry in "${keyring_entries[@]+"${keyring_entries[@]}"}"; do
    secrets+=("${entry#* }")
done
for user in "${!typed_passwords[@]}"; do
    secrets+=("${typed_passwords[$user]}")
done

# ---- the simulator, the keyring and the user's files ----
start_simulator "$scenario"
for entry in "${keyring_entries[@]+"${keyring_entries[@]}"}"; do
    user=${entry%% *}
    printf '%s' "${entry#* }" | secret-tool store --label="E-Waybill $user" \
        user "$(keyring_key "$user")" server ewaybill type plaintext
done
home_url=$portal
((url_without_slash)) && home_url=${portal%/}
write_user_files "$(printf '%s\n' "${accounts[@]}")" "CHROME_DRIVER_PATH=/usr/bin/chromedriver" \
    "EWAYBILL_HOME_URL=$home_url"

# ---- the run ----
if ((no_secret_service)); then
    start_program DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
else
    start_program
fi
IFS=, read -r first_module _ <<<"${accounts[0]}"
find_program_window "$first_module"

# The password panel's "Remember in the keyring" box, at (165, 122), is on no other panel; its
# entry stands where the OTP entry does, and a notice above it where the captcha picture does.
remember_box_pixels() { window_pixels 166 124 12 10; }
shown_login_panel() {
    local panel
    panel=$(shown_panel)
    if [ -n "$panel" ] && (($(remember_box_pixels) > 0)); then
        panel=password
    fi
    echo "$panel"
}
current_account() {
    grep -o 'Account [0-9]* of [0-9]*: .*' "$log" | tail -n1 | sed 's/^Account [0-9]* of [0-9]*: //'
}

typed_panel="" started=$SECONDS
while kill -0 "$pid" 2>/dev/null; do
    ((SECONDS - started < limit)) || fail "the run did not end within $limit s"
    if end=$(grep -o '\[ERROR\] - Done: .*' "$log"); then
        fail "the run ended with errors: $end"
    fi
    panel=$(shown_login_panel)
    # Once per shown panel: the panel's own text is the simulator's only while it stands.
    if [ -z "$panel" ]; then
        typed_panel=""
    elif [ "$panel" != "$typed_panel" ]; then
        user=$(current_account)
        if [ "$panel" = password ]; then
            [ -n "${typed_passwords[$user]+set}" ] || fail "the password of $user was asked for"
            type_at_panel password "${typed_passwords[$user]}"
            typed_panel=$panel
        else
            value=$(state_field "$panel")
            # An OTP entry before the portal sent this account one is not the OTP panel.
            if [ -n "$value" ] && { [ "$panel" = captcha ] || [ "$(state_field user)" = "$user" ]; }; then
                type_at_panel "$panel" "$value"
                typed_panel=$panel
            fi
        fi
    fi
    sleep 1
done
wait_for_exit 30 0

# ---- the checks ----
summary="$work/run_summary.csv"
printf 'user,family,from,to,chunks fetched,chunks failed,rows,file\r\n' >"$summary"
number=0
for line in "${accounts[@]}"; do
    IFS=, read -r module user _ from to <<<"$line"
    number=$((number + 1))
    check_record "[INFO] - Account $number of ${#accounts[@]}: $user"
    mapfile -t chunks < <(date_chunks "$from" "$to")
    for family in $(families_of "$module"); do
        csv="$home/Orvane/$user/ewaybill_$family.csv"
        expected_csv "$user" "$family" "${chunks[@]}" >"$work/expected.csv"
        rows=$(jq -s '[.[].rows | length] | add' "$work/expected.json")
        if [ -s "$work/expected.csv" ]; then
            [ -f "$csv" ] || fail "no $csv"
            cmp "$work/expected.csv" "$csv" || fail "$csv differs from the simulator's rows of $user"
            check_record "[INFO] - $family report saved: $csv"
            /usr/bin/python3 "$(dirname "$0")/compare_workbook.py" "$csv" \
                "$home/Orvane/$user/ewaybill_$family.xlsx" >&2 ||
                fail "the $family workbook of $user differs"
        else
            [ ! -e "$csv" ] || fail "$csv written for a family without rows"
            csv=""
        fi
        printf '%s,%s,%s,%s,%s,0,%s,%s\r\n' "$user" "$family" "$from" "$to" "${#chunks[@]}" \
            "$rows" "$csv" >>"$summary"
    done
done
cmp "$summary" "$home/Orvane/run_summary.csv" ||
    fail "the run summary differs: $(cat -A "$home/Orvane/run_summary.csv")"
# The taxpayers' rows are for the owner's eyes only, whatever the umask.
open_files=$(find "$home/Orvane" -type f \( -name 'ewaybill_*' -o -name run_summary.csv \) ! -perm 600)
[ -z "$open_files" ] || fail "files others may read: $open_files"
open_folders=$(find "$home/Orvane" -mindepth 1 -maxdepth 1 -type d ! -perm 700)
[ -z "$open_folders" ] || fail "account folders others may open: $open_folders"
strays=$(find "$home/Orvane" -maxdepth 1 -name 'ewaybill_*')
[ -z "$strays" ] || fail "report files outside the accounts' folders: $strays"
partials=$(find "$home/Orvane" -name '*.partial.csv')
[ -z "$partials" ] || fail "partial files written: $partials"
leftover=$(find "$home/Orvane" "$home/Downloads" -name 'CommonReport*')
[ -z "$leftover" ] || fail "exports left behind: $leftover"

for expected in "${expect_events[@]+"${expect_events[@]}"}"; do
    read -r name user count <<<"$expected"
    seen=$(control log | jq --arg name "$name" --arg user "$user" \
        '[.events[] | select(.event == $name and .user == $user)] | length')
    [ "$seen" = "$count" ] || fail "$name for $user $seen times, expected $count"
done
for line in "${expect_log[@]+"${expect_log[@]}"}"; do
    check_record "$line"
done
for entry in "${expect_keyring[@]+"${expect_keyring[@]}"}"; do
    user=${entry%% *}
    want=""
    [ "$entry" = "$user" ] || want=${entry#* }
    [ "$(keyring_lookup "$user")" = "$want" ] ||
        fail "the keyring's entry for $user is not ${want:-absent}"
done
[ "$(cat "$home/Orvane/login3.txt")" = "$(printf '%s\n' "${accounts[@]}")" ] ||
    fail "the run file changed"
# No password anywhere the program writes but the run file it was given: not the log, not a
# report, the summary or a saved page, and not a settings file standing in for a keyring.
for secret in "${secrets[@]}"; do
    check_password_not_logged "$secret"
    holders=$(grep -rlF -- "$secret" "$home" | grep -vxF "$home/Orvane/login3.txt" || true)
    [ -z "$holders" ] || fail "a password is written in: $holders"
done
echo "PASS"
