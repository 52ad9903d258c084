#!/usr/bin/env bash
# How soon an export ends when its output fails, against a whole export:
#   bench/export_stop.sh VENDRIAL TREE
# Prints the seconds of a whole export to /dev/null, of one into a pipe whose
# reader leaves after 100 bytes (as `| head -c 100`), and of one to /dev/full.
# Make TREE with the synthetic tree maker, e.g. in /tmp.
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: $0 VENDRIAL TREE" >&2; exit 2; }
vendrial=$1 tree=$2

seconds() { # runs "$@" in bash, prints its wall time
    local start end
    start=$(date +%s.%N)
    bash -c "$1" >/dev/null 2>&1
    end=$(date +%s.%N)
    python3 -c "print($end - $start)"
}

export V=$vendrial T=$tree
whole=$(seconds '"$V" --export - "$T" >/dev/null')
pipe=$(seconds '"$V" --export - "$T" | head -c 100 >/dev/null')
full=$(seconds '"$V" --export /dev/full "$T"')
entries=$("$vendrial" --export - "$tree" | grep -c '"name"')
printf 'entries:                %s\n' "$entries"
printf 'whole export:           %.3f s\n' "$whole"
printf 'closed pipe (head -c):  %.3f s  (%.0fx sooner)\n' "$pipe" "$(python3 -c "print($whole / $pipe)")"
printf 'full disk (/dev/full):  %.3f s  (%.0fx sooner)\n' "$full" "$(python3 -c "print($whole / $full)")"
