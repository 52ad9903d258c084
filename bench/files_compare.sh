#!/usr/bin/env bash
# bench/files_compare.sh TREE...
# Times Largest Files (N=100) and File Types (build/files_bench --what largest
# | types, one walk each) against the system-call floor (floorwalk -t 2) on
# each TREE, warm cache: one warm-up run of each, then ROUNDS (default 7)
# rounds that run each once, in a rotating order. Prints per tree the median
# wall time of the whole process, the ratio to floorwalk's median, and the
# median peak RSS; memory that does not grow with the tree shows as the same
# RSS for a small tree and a big one.
# Run it while nothing else builds: flock /tmp/vendrial-build.lock bench/files_compare.sh ...
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${BUILD:-$ROOT/build}
FLOOR_SRC=${FLOOR_SRC:-$ROOT/../shared/bench/floorwalk.c}
ROUNDS=${ROUNDS:-7}
[ $# -ge 1 ] || { echo "usage: bench/files_compare.sh TREE..." >&2; exit 2; }
[ -x "$BUILD/files_bench" ] || { echo "build/files_bench missing: run ./dev build first" >&2; exit 1; }
# The floor is built for the measurement only and never kept in the repository.
if [ ! -x "$BUILD/floorwalk" ] || [ "$FLOOR_SRC" -nt "$BUILD/floorwalk" ]; then
    gcc -O2 -pthread -o "$BUILD/floorwalk" "$FLOOR_SRC"
fi

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

TOOLS=(largest types floorwalk)
command_for() { # tool tree
    case $1 in
    largest) echo "$BUILD/files_bench --repeat 1 --what largest --limit 100 $2" ;;
    types) echo "$BUILD/files_bench --repeat 1 --what types $2" ;;
    floorwalk) echo "$BUILD/floorwalk -t 2 $2" ;;
    esac
}

run_once() { # tool tree: appends "ms rss_kb" to $TMP/<tool>.runs
    local start end
    start=$EPOCHREALTIME
    /usr/bin/time -f %M -o "$TMP/rss" $(command_for "$1" "$2") >"$TMP/$1.out" 2>/dev/null
    end=$EPOCHREALTIME
    echo "$(python3 -c "print(round(($end - $start) * 1000))") $(cat "$TMP/rss")" >>"$TMP/$1.runs"
}

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

for tree in "$@"; do
    rm -f "$TMP"/*.runs
    for tool in "${TOOLS[@]}"; do run_once "$tool" "$tree"; done # warm-up
    rm -f "$TMP"/*.runs
    for ((round = 0; round < ROUNDS; ++round)); do
        for ((k = 0; k < ${#TOOLS[@]}; ++k)); do
            run_once "${TOOLS[(round + k) % ${#TOOLS[@]}]}" "$tree"
        done
    done
    floor=$(awk '{print $1}' "$TMP/floorwalk.runs" | median)
    echo
    echo "$tree ($(awk '{print $3, "files,", $5, "folders"}' "$TMP/floorwalk.out"), $ROUNDS rounds)"
    echo
    echo "| tool | median ms | ratio to floorwalk -t 2 | peak RSS MB |"
    echo "|---|---:|---:|---:|"
    for tool in "${TOOLS[@]}"; do
        ms=$(awk '{print $1}' "$TMP/$tool.runs" | median)
        rss=$(awk '{print $2}' "$TMP/$tool.runs" | median)
        printf '| `%s` | %s | %s | %s |\n' "$(command_for "$tool" TREE | sed "s|$BUILD/||")" "$ms" \
            "$(python3 -c "print(f'{$ms / $floor:.2f}')")" "$(python3 -c "print(f'{$rss / 1024:.1f}')")"
    done
done
