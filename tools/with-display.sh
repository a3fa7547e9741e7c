#!/usr/bin/env bash
# Runs a command on a virtual X display when there is none, and ends Wine's own
# processes before that display goes away (they would complain about the lost
# connection otherwise).
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX="${QUELMAR_WINEPREFIX:-$root/build/wine}"
if [ -n "${DISPLAY:-}" ]; then exec "$@"; fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" bash -c \
  '"$@"; rc=$?; wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; exit $rc' with-display "$@"
