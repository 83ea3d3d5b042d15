#!/usr/bin/env bash
# Runs a command beside a PostgreSQL server of its own: a fresh cluster in a temporary folder
# on a free loopback port, gone afterwards. Every user is trusted except "keeper", whose
# password ("keeper-password") is asked for, so that tests can check where it comes from.
# The command finds the port in EWAYBILL_TEST_PG_PORT; the superuser is "postgres".
# PostgreSQL refuses to run as root, so as root the server runs as nobody.
set -euo pipefail

bindir=
for candidate in /usr/lib/postgresql/*/bin; do
    [ -x "$candidate/initdb" ] && bindir=$candidate
done
if [ -z "$bindir" ] && command -v initdb >/dev/null; then
    bindir=$(dirname "$(command -v initdb)")
fi
[ -n "$bindir" ] || { echo "with_postgresql.sh: initdb not found (Debian: postgresql)" >&2; exit 2; }

dir=$(mktemp -d)
as_server=()
if [ "$(id -u)" -eq 0 ]; then
    chown nobody "$dir"
    as_server=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
stop() {
    "${as_server[@]}" "$bindir/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
    rm -rf "$dir"
}
trap stop EXIT

"${as_server[@]}" "$bindir/initdb" -D "$dir/data" -U postgres --auth=trust -E UTF8 --no-sync \
    >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 2; }
cat >"$dir/data/pg_hba.conf" <<'HBA'
local all all trust
host all keeper 127.0.0.1/32 scram-sha-256
host all all 127.0.0.1/32 trust
HBA

# A port that was free a moment ago; another taker in between makes the start fail, and the
# next port is tried.
for attempt in 1 2 3; do
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    if "${as_server[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null; then
        break
    fi
    [ "$attempt" -lt 3 ] || { cat "$dir/server.log" >&2; exit 2; }
done

"$bindir/psql" -h 127.0.0.1 -p "$port" -U postgres -d postgres -q -v ON_ERROR_STOP=1 \
    -c "CREATE ROLE keeper LOGIN PASSWORD 'keeper-password'"
export EWAYBILL_TEST_PG_PORT=$port
"$@"
