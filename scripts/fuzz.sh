#!/usr/bin/env bash
# Builds the fuzz targets into build-fuzz and runs every target of fuzz/targets.txt for a fixed
# time (SECONDS, default 60), each on a fresh copy of its seed corpus fuzz/corpus/<target>/, so
# that nothing is written into the tree. Prints each target's runs and findings; fails when a
# target finds anything, cannot run, or is built but not listed.
#   scripts/fuzz.sh [SECONDS]
# VEMORIN_FUZZ_BUILD_DIR chooses another build folder; CMAKE_BUILD_PARALLEL_LEVEL limits the
# compile jobs. Findings land in <build>/findings/<target>/, each run's output in <build>/logs/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh [SECONDS]  (a whole number of seconds, at least 1)" >&2
  exit 2
fi
build=${VEMORIN_FUZZ_BUILD_DIR:-$top/build-fuzz}

cmake -S "$top/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DVEMORIN_FUZZ=ON >/dev/null
cmake --build "$build"

# The list: a target's name, then libFuzzer options of its own; "#" starts a comment.
names=()
options=()
while read -r name rest; do
  [[ -z $name || $name == \#* ]] && continue
  names+=("$name")
  options+=("$rest")
done < <(cat "$top/fuzz/targets.txt"; echo)

status=0
summary=()
for built in "$build"/*_fuzz; do
  [[ -x $built ]] || continue
  listed=no
  for name in "${names[@]}"; do [[ $name == "$(basename "$built")" ]] && listed=yes; done
  if [[ $listed == no ]]; then
    summary+=("$(basename "$built"): built but not in fuzz/targets.txt")
    status=1
  fi
done

for i in "${!names[@]}"; do
  name=${names[$i]}
  seeds=$top/fuzz/corpus/$name
  corpus=$build/corpus/$name
  findings=$build/findings/$name
  work=$build/work/$name # the target's current folder
  log=$build/logs/$name.log
  if [[ ! -x $build/$name ]]; then
    summary+=("$name: no such target in fuzz/CMakeLists.txt")
    status=1
    continue
  fi
  if [[ ! -d $seeds ]] || [[ -z $(ls -A "$seeds") ]]; then
    summary+=("$name: no seeds in fuzz/corpus/$name")
    status=1
    continue
  fi
  rm -rf "$corpus" "$findings" "$work"
  mkdir -p "$corpus" "$findings" "$work" "$build/logs"
  cp -R "$seeds/." "$corpus/"
  # A target may come with a program that writes further seeds: <name without _fuzz>_make_corpus.
  maker=$build/${name%_fuzz}_make_corpus
  if [[ -x $maker ]]; then
    "$maker" "$corpus"
  fi
  echo "== $name: ${seconds} s on $(ls -A "$corpus" | wc -l) seeds"
  rc=0
  # shellcheck disable=SC2086 # the listed options are separate words
  (cd "$work" && "$build/$name" -max_total_time="$seconds" -timeout=25 -artifact_prefix="$findings/" \
    ${options[$i]} "$corpus") >"$log" 2>&1 || rc=$?
  stats=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true)
  runs=$(grep -E '^Done [0-9]+ runs' "$log" | tail -n 1 || true)
  found=$(ls -A "$findings")
  echo "   ${stats:-no final stats}"
  echo "   ${runs:-no run count}"
  if [[ $rc -ne 0 || -n $found ]]; then
    status=1
    summary+=("$name: exit status $rc, findings: ${found:-none} (log: $log)")
    grep -E 'ERROR|SUMMARY|^[a-z_]+: ' "$log" | head -n 20 || true
  else
    summary+=("$name: ${runs#Done }, no findings")
  fi
done

echo "== fuzzing for ${seconds} s per target:"
printf '   %s\n' "${summary[@]}"
exit "$status"
