#!/usr/bin/env bash
# Runs a command with a Secret Service of its own: a private session bus and a
# gnome-keyring-daemon unlocked with a test password, its keyring files in a fresh home,
# so tests never see or change a person's keyring and parallel tests never share one.
set -euo pipefail
if [ -z "${WITH_SECRET_SERVICE_BUS:-}" ]; then
    export WITH_SECRET_SERVICE_BUS=1
    exec dbus-run-session -- "$0" "$@"
fi
unset WITH_SECRET_SERVICE_BUS

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

# The daemon goes when the session bus goes, at the end of dbus-run-session.
while IFS= read -r line; do
    [[ "$line" == *=* ]] && export "${line?}"
done < <(printf '%s' test-keyring-password |
    gnome-keyring-daemon --unlock --components=secrets)
export EWAYBILL_TEST_KEYRING=1
"$@"
