#!/usr/bin/env bash
# Sets everything up (see setup.sh) and starts the program on its shipped default database.
# Arguments are passed to the program: a path to analyse, or --help.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# The set-up's and the build's progress go to standard error: standard output is the program's,
# so that `scripts/run.sh FILE | ...` reads its answer alone.
"$top/scripts/setup.sh" >&2
bin=${VEMORIN_BUILD_DIR:-$top/build}/bin
if [ -x "$bin/vemorin" ] && { [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; }; then
  exec "$bin/vemorin" "$@"
fi
# Without a display (or before the desktop program is built) the command-line front end
# runs on the same engine and database.
if [ $# -eq 0 ]; then set -- -f csv /usr/share/doc/file; fi
exec "$bin/vemorin-cli" "$@"
