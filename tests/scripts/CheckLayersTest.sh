#!/usr/bin/env bash
# scripts/check-layers.py on a copy of the source tree: the tree as it is passes, and each
# upward include planted in it fails the check with the file and line named, in every form the
# compiler accepts: a name below src/ in angle brackets, a path relative to the including file,
# and a name that the including file's own folder holds.
#
#   CheckLayersTest.sh SOURCE-DIR
set -euo pipefail
source_dir=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts"
cp "$source_dir/scripts/check-layers.py" "$work/scripts/"
cp -r "$source_dir/src" "$work/src"
mkdir -p "$work/src/app/ui"
printf '#pragma once\n' >"$work/src/app/Planted.h"
printf '#pragma once\n' >"$work/src/app/ui/PlantedWidget.h"
failed=0

check() { # check NAME EXPECTED-STATUS EXPECTED-TEXT
  local status=0
  /usr/bin/python3 "$work/scripts/check-layers.py" 2>"$work/errors" || status=$?
  if [ "$status" -ne "$2" ] || { [ -n "$3" ] && ! grep -qF -- "$3" "$work/errors"; }; then
    echo "FAIL: $1: status $status (expected $2), output:" >&2
    cat "$work/errors" >&2
    failed=1
  fi
}

check "the tree as it is" 0 ""

# plant NAME FILE LINE EXPECTED-STATUS: FILE (below src/) holds LINE for one check.
plant() {
  mkdir -p "$(dirname "$work/src/$2")"
  printf '#include <string>\n%s\n' "$3" >"$work/src/$2"
  check "$1" "$4" "$([ "$4" -eq 0 ] && echo "" || echo "src/$2:2: includes")"
  rm "$work/src/$2"
}
plant "angle brackets" engine/Planted.cpp '#include <app/Planted.h>' 1
plant "a path relative to the file" engine/Planted.cpp '#include "../app/Planted.h"' 1
plant "a relative path inside a ui folder" engine/ui/Planted.cpp '#  include "../../app/ui/PlantedWidget.h"' 1
plant "widget code beside core code" app/Planted.cpp '#include "ui/PlantedWidget.h"' 1
plant "widget code in angle brackets" app/Planted.cpp '#include <app/ui/PlantedWidget.h>' 1
plant "a lower layer by a relative path" cli/Planted.cpp '#include "../app/Planted.h"' 0
plant "a header beside the file" app/Planted.cpp '#include "Planted.h"' 0

mkdir "$work/src/unlisted"
check "a folder that is no layer" 1 "src/unlisted: a folder that src/layers.txt does not list"
rmdir "$work/src/unlisted"

[ "$failed" -eq 0 ] && echo "check-layers: the tree passes, every planted upward include fails"
exit "$failed"
