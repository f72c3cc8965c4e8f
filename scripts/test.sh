#!/usr/bin/env bash
# Sets everything up (see setup.sh) and runs every test without a display.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${VEMORIN_BUILD_DIR:-$top/build}" --output-on-failure -j "$(nproc)" "$@"
