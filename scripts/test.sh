#!/usr/bin/env bash
# Sets everything up (see setup.sh) and runs every test without a display.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen
# The databases the tests compile are cached in the build, not in the user's own cache, whose
# few entries they would push out.
export XDG_CACHE_HOME="${VEMORIN_BUILD_DIR:-$top/build}/test-cache"
ctest --test-dir "${VEMORIN_BUILD_DIR:-$top/build}" --output-on-failure -j "$(nproc)" "$@"
