#!/usr/bin/env bash
# Runs ewaybill against the bundled portal simulator, in a throwaway home folder, so the whole
# program can be seen working without a portal account: the harvest, its files, the
# reconciliation with a sales register planted from the simulator's rows, and a second run
# served from the record without a login.
#   bash scripts/demo.sh BUILD_DIR      (BUILD_DIR holds bin/ewaybill and bin/portal-sim)
set -euo pipefail

build=${1:?usage: bash scripts/demo.sh BUILD_DIR}
ewaybill="$build/bin/ewaybill"
portal_sim="$build/bin/portal-sim"
for program in "$ewaybill" "$portal_sim"; do
    [ -x "$program" ] || { echo "demo: $program is missing; build it first" >&2; exit 1; }
done
chromedriver=$(command -v chromedriver || true)
[ -n "$chromedriver" ] || { echo "demo: chromedriver not found (apt-get install chromium-driver)" >&2; exit 1; }

demo_home=$(mktemp -d "${TMPDIR:-/tmp}/ewaybill-demo.XXXXXX")
mkdir -p "$demo_home/Orvane" "$demo_home/Downloads"

sim_pid=""
watch_pid=""
cleanup() {
    [ -n "$watch_pid" ] && kill "$watch_pid" 2>/dev/null
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# One slow export and one refused range show the program's retries; the rest is plain data.
cat >"$demo_home/scenario.json" <<'EOF'
{
  "seed": 2024,
  "username": "demo-user",
  "password": "demo-pass",
  "otp": true,
  "two_factor": "mandatory",
  "range_alert_once": [{"family": "outward", "from": "06/04/2024", "to": "10/04/2024"}],
  "download_delay_ms": 1500
}
EOF

port_file="$demo_home/portal-sim.port"
"$portal_sim" --scenario "$demo_home/scenario.json" --port-file "$port_file" \
    >"$demo_home/portal-sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 1 100); do
    [ -s "$port_file" ] && break
    kill -0 "$sim_pid" 2>/dev/null || { cat "$demo_home/portal-sim.log" >&2; exit 1; }
    sleep 0.1
done
[ -s "$port_file" ] || { echo "demo: the portal simulator did not start" >&2; exit 1; }
port=$(tr -d '[:space:]' <"$port_file")
portal="http://127.0.0.1:$port/"

# The sales register the outward bills are reconciled with, made from the simulator's rows.
mkdir -p "$demo_home/Books"
for range in "01/04/2024 05/04/2024" "06/04/2024 10/04/2024" "11/04/2024 12/04/2024"; do
    read -r from to <<<"$range"
    curl -fsS -G "${portal}__control/expected" --data-urlencode family=outward \
        --data-urlencode "from=$from" --data-urlencode "to=$to"
done >"$demo_home/expected_outward.json"
/usr/bin/python3 "$(dirname "$0")/demo_register.py" "$demo_home/expected_outward.json" \
    "$demo_home/Books/sales_register.csv"

echo "all,demo-user,demo-pass,01/04/2024,12/04/2024" >"$demo_home/Orvane/login3.txt"
cat >"$demo_home/Orvane/config.env" <<EOF
EWAYBILL_HOME_URL=$portal
CHROME_DRIVER_PATH=$chromedriver
BOOKS_OUTWARD=$demo_home/Books/sales_register.csv
EOF

echo "Portal simulator: $portal"
echo "Demo home folder: $demo_home"
echo "Type the captcha and the OTP shown below into the E-Waybill window."

# Tells the person what the portal's picture and text message would tell them.
(
    last_captcha=""
    last_otp=""
    while sleep 0.5; do
        state=$(curl -s --max-time 2 "${portal}__control/state" || true)
        captcha=$(printf '%s' "$state" | sed -n 's/.*"captcha":"\([^"]*\)".*/\1/p')
        otp=$(printf '%s' "$state" | sed -n 's/.*"otp":"\([^"]*\)".*/\1/p')
        if [ -n "$captcha" ] && [ "$captcha" != "$last_captcha" ]; then
            echo ">>> Captcha: $captcha"
            last_captcha=$captcha
        fi
        if [ -n "$otp" ] && [ "$otp" != "$last_otp" ]; then
            echo ">>> OTP: $otp"
            last_otp=$otp
        fi
    done
) &
watch_pid=$!

status=0
HOME="$demo_home" "$ewaybill" || status=$?

echo
echo "ewaybill ended with status $status."
shopt -s nullglob
csv_files=("$demo_home"/Orvane/ewaybill_*.csv)
workbooks=("$demo_home"/Orvane/ewaybill_*.xlsx)
if ((${#csv_files[@]})); then
    echo "CSV files:"
    printf '  %s\n' "${csv_files[@]}"
    echo "Workbooks beside them, typed for Excel:"
    printf '  %s\n' "${workbooks[@]}"
else
    echo "No CSV files were written (see the log above)."
fi

# Every chunk is in the record now, and settled: a second run takes them all from there,
# with no browser and no login, and writes the same files.
if ((status == 0)) && [ -t 0 ]; then
    again=""
    read -r -p "Run again, served from the record without a login? [y/N] " again || true
    if [[ "$again" == [yY]* ]]; then
        HOME="$demo_home" "$ewaybill" || status=$?
        echo "The second run ended with status $status."
    fi
fi

echo "The demo home folder stays at $demo_home; delete it when done."
reconciliation="$demo_home/Orvane/ewaybill_reconciliation_outward.xlsx"
if [ -f "$reconciliation" ]; then
    echo "The reconciliation with the sales register (a Summary, a sheet per bucket, By party):"
    echo "  $reconciliation"
else
    echo "No reconciliation workbook was written (see the log above)."
fi
exit "$status"
