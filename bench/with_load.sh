#!/usr/bin/env bash
# bench/with_load.sh [LOOPS] COMMAND...: runs COMMAND with LOOPS (default 2)
# busy loops beside it for its whole length, as on a shared machine.
set -euo pipefail
loops=2
if [[ ${1:-} =~ ^[0-9]+$ ]]; then
    loops=$1
    shift
fi
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT
for ((i = 0; i < loops; i++)); do
    yes >/dev/null &
    pids+=($!)
done
"$@"
