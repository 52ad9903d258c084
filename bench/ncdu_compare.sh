#!/usr/bin/env bash
# bench/ncdu_compare.sh TREE
# Export and import against their measuring sticks, on one TREE: the export
# (vendrial --export) against the program's own scan (scan_bench --repeat 1),
# and the import of ncdu's export of TREE (import_bench) against ncdu reading
# the same file (ncdu -f FILE -0 -o /dev/null). One warm-up run of each, then
# ROUNDS (default 5) rounds that alternate them; prints median wall times of
# the whole process, their ratios and peak RSS.
# Run it while nothing else builds: flock /tmp/vendrial-build.lock bench/ncdu_compare.sh TREE
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-$PWD/build}
ROUNDS=${ROUNDS:-5}
[ $# -eq 1 ] || { echo "usage: bench/ncdu_compare.sh TREE" >&2; exit 2; }
TREE=$1
for tool in scan_bench import_bench vendrial; do
    [ -x "$BUILD/$tool" ] || { echo "$BUILD/$tool missing: build first" >&2; exit 1; }
done
command -v ncdu >/dev/null || { echo "ncdu missing: ./dev installs it" >&2; exit 1; }

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
ncdu -0 -o "$TMP/ncdu.json" "$TREE" >/dev/null 2>&1

# wall milliseconds and peak RSS (KB) of one run
measure() {
    /usr/bin/time -f "%e %M" -o "$TMP/time" "$@" >/dev/null 2>"$TMP/err" || { cat "$TMP/err" >&2; exit 1; }
    awk '{ printf "%d %d\n", $1 * 1000, $2 }' "$TMP/time"
}
run() {
    case $1 in
    scan) measure "$BUILD/scan_bench" --repeat 1 "$TREE" ;;
    export) measure "$BUILD/vendrial" --export "$TMP/ours.json" "$TREE" ;;
    import) measure "$BUILD/import_bench" "$TMP/ncdu.json" ;;
    ncdu_f) measure ncdu -f "$TMP/ncdu.json" -0 -o /dev/null ;;
    esac
}
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

KINDS=(scan export import ncdu_f)
for k in "${KINDS[@]}"; do run "$k" >/dev/null; done
for ((r = 0; r < ROUNDS; r++)); do
    for k in "${KINDS[@]}"; do run "$k" >>"$TMP/$k.runs"; done
done
declare -A ms rss
for k in "${KINDS[@]}"; do
    ms[$k]=$(cut -d' ' -f1 "$TMP/$k.runs" | median)
    rss[$k]=$(cut -d' ' -f2 "$TMP/$k.runs" | median)
done
echo "tree: $TREE ($(stat -c %s "$TMP/ncdu.json") bytes of ncdu export; ours $(stat -c %s "$TMP/ours.json"))"
echo "| run | median ms | peak RSS MB |"
echo "|---|---:|---:|"
for k in "${KINDS[@]}"; do
    printf "| %s | %d | %.1f |\n" "$k" "${ms[$k]}" "$(echo "${rss[$k]} / 1024" | bc -l)"
done
printf "export / scan_bench: %.2f\n" "$(echo "${ms[export]} / ${ms[scan]}" | bc -l)"
printf "import / ncdu -f:     %.2f\n" "$(echo "${ms[import]} / ${ms[ncdu_f]}" | bc -l)"
