#!/usr/bin/env bash
# scripts/run.sh as a pipeline sees it: whatever the set-up and the build print goes to standard
# error, so that `scripts/run.sh FILE | ...` reads the program's output alone. The script runs
# from a copy of the scripts folder whose set-up prints as a build does, on the build's real
# vemorin-cli (without a display, run.sh starts that one).
#
#   RunScriptTest.sh SOURCE-DIR BIN-DIR
set -euo pipefail
source_dir=$1 bin=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts" "$work/build"
cp "$source_dir/scripts/run.sh" "$work/scripts/run.sh"
printf '#!/bin/sh\necho "[1/2] Building CXX object src/app/Example.cpp.o"\necho "ninja: no work to do."\n' \
  >"$work/scripts/setup.sh"
chmod +x "$work/scripts/run.sh" "$work/scripts/setup.sh"
ln -s "$bin" "$work/build/bin"
printf 'plain words\n' >"$work/note.txt"

expected=$("$bin/vemorin-cli" -f csv "$work/note.txt")
got=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM VEMORIN_BUILD_DIR="$work/build" \
      "$work/scripts/run.sh" -f csv "$work/note.txt" 2>"$work/errors")
if [ "$got" != "$expected" ]; then
  echo "FAIL: run.sh wrote to standard output:" >&2
  printf '%s\n' "$got" >&2
  exit 1
fi
grep -q 'ninja: no work to do.' "$work/errors" || { echo "FAIL: the build's lines were lost" >&2; exit 1; }
echo "run.sh: the build's lines on standard error, the program's output alone on standard output"
