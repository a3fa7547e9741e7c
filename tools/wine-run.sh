#!/usr/bin/env bash
# Runs a Windows program under Wine with the project's own prefix inside the build
# folder. CTest uses it as the cross-compiling emulator. "--init" only creates the
# prefix (the first start takes a while, so setup does it, not a test).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX="${QUELMAR_WINEPREFIX:-$root/build/wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko: nothing here needs them, and their installers would ask.
# Without the debugger a crashing program ends at once instead of waiting for input.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winedbg.exe=d}"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi
[ "${1:-}" = "--init" ] && exit 0

# Windows tests open real windows: give them a display when there is none.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" wine "$@"
fi
exec wine "$@"
