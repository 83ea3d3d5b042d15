#!/usr/bin/env bash
# The portal simulator for harvest_run.sh: runs $BENCH_SIM with the given arguments and, once
# the run has stopped this script, saves the simulator's request log to $BENCH_SIM_REQUESTS
# before stopping the simulator. The run's sweep kills whatever carries its HOME, so the
# simulator and the watcher get another one.
port_file=""
args=("$@")
for ((i = 0; i < ${#args[@]}; ++i)); do
    [ "${args[i]}" = --port-file ] && port_file=${args[i + 1]}
done
HOME=/nonexistent "$BENCH_SIM" "$@" &
sim=$!
HOME=/nonexistent bash -c '
    # The port file goes with the run'"'"'s work folder, so it is read as soon as it is written.
    until [ -s "$2" ] || ! kill -0 "$4" 2>/dev/null; do sleep 0.1; done
    port=$(tr -d "[:space:]" <"$2")
    while kill -0 "$1" 2>/dev/null; do sleep 0.2; done
    curl -fsS --max-time 10 "http://127.0.0.1:$port/__control/log" >"$3.part" &&
        mv "$3.part" "$3"
    kill "$4"' watcher "$$" "$port_file" "$BENCH_SIM_REQUESTS" "$sim" &
trap 'exit 0' TERM
wait "$sim"
