#!/usr/bin/env bash
# bench/compare.sh TREE...
# Times the program's scan (build/scan_bench) against the syscall floor
# (floorwalk -t 2), du -sb, ncdu and gdu on each TREE: one warm-up run of every
# tool, then ROUNDS (default 5) rounds that run every tool once each, in a
# rotating order. Prints a Markdown table per tree (median wall time of the
# whole process, ratio to scan_bench, median peak RSS, byte total beside
# floorwalk's), then the memory per folder and the time CancelScan takes.
# Then, run as root (COLD=0 skips it), a cold-cache table per tree: the page
# cache is dropped before every run (sync; echo 3 > /proc/sys/vm/drop_caches),
# and scan_bench with its default settings meets floorwalk -t 2, 8, 32 and 64,
# COLD_ROUNDS (default 5) rounds in rotating order (COLD_THREADS="32 64" picks
# the floorwalk thread counts); it also prints the cold
# scan's memory per folder, with the threads the walk adds while it waits.
# WARM=0 skips the warm tables.
# NAMES=DIR adds a tree with Cyrillic, Greek, CJK and emoji names, made by
# bench/mknames.py (100,000 folders, 500,000 files) if DIR does not exist.
# Run it while nothing else builds: flock /tmp/vendrial-build.lock bench/compare.sh ...
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${BUILD:-$ROOT/build}
FLOOR_SRC=${FLOOR_SRC:-$ROOT/../shared/bench/floorwalk.c}
ROUNDS=${ROUNDS:-5}
COLD_ROUNDS=${COLD_ROUNDS:-5}
COLD=${COLD:-1}
WARM=${WARM:-1}
TREES=("$@")
if [ -n "${NAMES:-}" ]; then
    [ -d "$NAMES" ] || python3 "$ROOT/bench/mknames.py" "$NAMES" --dirs 100000 --files 500000
    TREES+=("$NAMES")
fi

[ ${#TREES[@]} -ge 1 ] || { echo "usage: [NAMES=DIR] bench/compare.sh TREE..." >&2; exit 2; }
[ -x "$BUILD/scan_bench" ] || { echo "build/scan_bench missing: run ./dev build first" >&2; exit 1; }

need=()
command -v ncdu >/dev/null || need+=(ncdu)
command -v gdu >/dev/null || need+=(gdu)
if [ ${#need[@]} -gt 0 ]; then
    if [ "$(id -u)" -eq 0 ]; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
    else
        echo "Install the comparison tools: sudo apt-get install -y ${need[*]}" >&2
        exit 1
    fi
fi
# The floor is built for the measurement only and never kept in the repository.
if [ ! -x "$BUILD/floorwalk" ] || [ "$FLOOR_SRC" -nt "$BUILD/floorwalk" ]; then
    gcc -O2 -pthread -o "$BUILD/floorwalk" "$FLOOR_SRC"
fi

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
mkdir "$TMP/empty"

TOOLS=(scan_bench floorwalk du ncdu gdu)
command_for() { # tool tree
    case $1 in
    scan_bench) echo "$BUILD/scan_bench --repeat 1 $2" ;;
    floorwalk) echo "$BUILD/floorwalk -t 2 $2" ;;
    du) echo "du -sb $2" ;;
    ncdu) echo "ncdu -0 -o /dev/null $2" ;;
    gdu) echo "gdu -n -p $2" ;;
    esac
}

# Runs one tool once; appends "ms rss_kb" to $TMP/<tool>.runs, keeps its output.
run_once() { # tool tree
    local start end
    start=$EPOCHREALTIME
    /usr/bin/time -f %M -o "$TMP/rss" $(command_for "$1" "$2") >"$TMP/$1.out" 2>/dev/null
    end=$EPOCHREALTIME
    echo "$(python3 -c "print(round(($end - $start) * 1000))") $(cat "$TMP/rss")" >>"$TMP/$1.runs"
}

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

byte_total() { # tool tree: the byte count the tool reports
    case $1 in
    scan_bench) sed -n 's/^bytes=\([0-9]*\).*/\1/p' "$TMP/scan_bench.out" ;;
    floorwalk) awk '{print $1}' "$TMP/floorwalk.out" ;;
    du) awk '{print $1}' "$TMP/du.out" ;;
    gdu) gdu -n -p -s -a --no-prefix "$2" 2>/dev/null | awk '{print $1}' ;;
    ncdu) ncdu -0 -o - "$2" 2>/dev/null | python3 -c '
import json, sys
def walk(node):
    if isinstance(node, list):
        return sum(walk(n) for n in node)
    return node.get("asize", 0)
print(walk(json.load(sys.stdin)[3]))' ;;
    esac
}

empty_rss() { # median peak RSS in KB of a scan of an empty folder
    rm -f "$TMP/empty.rss"
    for ((r = 0; r < 3; r++)); do
        "$BUILD/scan_bench" --repeat 1 "$TMP/empty" 2>/dev/null | sed -n 's/.*peak_rss_kb=//p' >>"$TMP/empty.rss"
    done
    median <"$TMP/empty.rss"
}

echo "Machine: $(nproc) cores, $(uname -r); warm cache; $ROUNDS counted rounds after a warm-up."
WARM_TREES=("${TREES[@]}")
[ "$WARM" = 1 ] || WARM_TREES=()
for tree in "${WARM_TREES[@]}"; do
    rm -f "$TMP"/*.runs
    for t in "${TOOLS[@]}"; do run_once "$t" "$tree"; done # warm-up
    rm -f "$TMP"/*.runs
    for ((r = 0; r < ROUNDS; r++)); do
        for ((i = 0; i < ${#TOOLS[@]}; i++)); do
            run_once "${TOOLS[$(((i + r) % ${#TOOLS[@]}))]}" "$tree"
        done
    done
    read -r fb ff fd < <(awk '{print $1, $3, $5}' "$TMP/floorwalk.out")
    base=$(cut -d' ' -f1 "$TMP/scan_bench.runs" | median)
    echo
    echo "### $tree ($ff files, $fd folders, $fb bytes by floorwalk)"
    echo
    echo "| tool | median ms | ratio to scan_bench | peak RSS MB | bytes | vs floorwalk |"
    echo "|---|---:|---:|---:|---:|---:|"
    for t in "${TOOLS[@]}"; do
        ms=$(cut -d' ' -f1 "$TMP/$t.runs" | median)
        rss=$(cut -d' ' -f2 "$TMP/$t.runs" | median)
        bytes=$(byte_total "$t" "$tree")
        label=$(command_for "$t" "$tree" | sed "s|$BUILD/||; s| $tree||")
        python3 -c "
ms, base, rss, b, fb = $ms, $base, $rss, $bytes, $fb
d = (b - fb) / fb * 100
print(f'| \`$label\` | {ms} | {ms / base:.2f} | {rss / 1024:.1f} | {b} | {d:+.2f} % |')"
    done
    # Memory per folder: peak RSS over that of a scan of an empty folder.
    empty=$(empty_rss)
    full=$(cut -d' ' -f2 "$TMP/scan_bench.runs" | median)
    echo
    echo "Memory: (peak RSS $full KB - empty-folder scan $empty KB) / $fd folders =" \
        "$(python3 -c "print(round(($full - $empty) * 1024 / $fd, 1))") bytes per folder."
    half=$((base / 3))
    if [ "$half" -ge 20 ]; then
        echo "Cancel: $("$BUILD/scan_bench" --repeat 5 --cancel-after "$half" "$tree" 2>/dev/null || echo "the scan ended before $half ms")"
    fi
done

# Cold cache: what a first scan after boot meets.
[ "$COLD" = 1 ] && [ "$(id -u)" -eq 0 ] || exit 0
COLD_TOOLS=(scan_bench)
for t in ${COLD_THREADS:-2 8 32 64}; do COLD_TOOLS+=("fw$t"); done
cold_command() { # tool tree
    case $1 in
    scan_bench) echo "$BUILD/scan_bench --repeat 1 $2" ;;
    fw*) echo "$BUILD/floorwalk -t ${1#fw} $2" ;;
    esac
}
cold_once() { # tool tree
    local start end
    sync
    echo 3 >/proc/sys/vm/drop_caches
    start=$EPOCHREALTIME
    $(cold_command "$1" "$2") >"$TMP/cold.out" 2>/dev/null
    end=$EPOCHREALTIME
    python3 -c "print(round(($end - $start) * 1000))" >>"$TMP/$1.cold"
    [ "$1" = scan_bench ] && sed -n 's/.*dirs=\([0-9]*\).*peak_rss_kb=\([0-9]*\).*/\1 \2/p' "$TMP/cold.out" >>"$TMP/cold.rss"
    return 0
}
echo
echo "Cold cache: the page cache dropped before every run; $COLD_ROUNDS rounds."
for tree in "${TREES[@]}"; do
    rm -f "$TMP"/*.cold "$TMP/cold.rss"
    for ((r = 0; r < COLD_ROUNDS; r++)); do
        for ((i = 0; i < ${#COLD_TOOLS[@]}; i++)); do
            cold_once "${COLD_TOOLS[$(((i + r) % ${#COLD_TOOLS[@]}))]}" "$tree"
        done
    done
    best=$(for t in "${COLD_TOOLS[@]:1}"; do median <"$TMP/$t.cold"; done | sort -n | head -1)
    echo
    echo "### $tree, cold"
    echo
    echo "| tool | median ms | ratio to the best floorwalk |"
    echo "|---|---:|---:|"
    for t in "${COLD_TOOLS[@]}"; do
        ms=$(median <"$TMP/$t.cold")
        label=$(cold_command "$t" "$tree" | sed "s|$BUILD/||; s| $tree||")
        python3 -c "print(f'| \`$label\` | $ms | {$ms / $best:.2f} |')"
    done
    empty=$(empty_rss)
    read -r dirs _ <"$TMP/cold.rss"
    echo
    echo "Cold scan_bench peak RSS (KB): $(cut -d' ' -f2 "$TMP/cold.rss" | tr '\n' ' ')-> median" \
        "$(python3 -c "print(round(($(cut -d' ' -f2 "$TMP/cold.rss" | median) - $empty) * 1024 / $dirs, 1))")" \
        "bytes per folder (empty-folder scan $empty KB)."
done
