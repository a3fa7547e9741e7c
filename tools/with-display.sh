#!/usr/bin/env bash
# Runs a command on a virtual X display when there is none, and ends Wine's own
# processes before that display goes away (they would complain about the lost
# connection otherwise).
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX="${QUELMAR_WINEPREFIX:-$root/build/wine}"
if [ -n "${DISPLAY:-}" ]; then exec "$@"; fi
# Wine's server and its system processes outlive the program that starts them, and keep
# its output open: CTest would wait for whichever test started them until the last test
# ends, and could time it out. Started here first, with nothing of ours open, they hold
# no test's output.
exec xvfb-run -a -s "-screen 0 1280x1024x24" bash -c \
  'wineserver -p </dev/null >/dev/null 2>&1
   WINEDEBUG=-all wine cmd /c exit </dev/null >/dev/null 2>&1
   "$@"; rc=$?; wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; exit $rc' with-display "$@"
