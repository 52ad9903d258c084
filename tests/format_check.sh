#!/bin/sh
# Fails when a tracked C++ file differs from what clang-format makes of it
# (the style is the root .clang-format). Outside a git checkout there is no
# list of tracked files: the check is skipped.
cd "$(dirname "$0")/.." || exit 1
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || exit 77
git ls-files -z '*.cpp' '*.h' | xargs -0 "${1:-clang-format}" --dry-run --Werror
