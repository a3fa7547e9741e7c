#!/usr/bin/env bash
# Runs a Windows program under Wine with the project's own prefix inside the build
# folder. CTest uses it as the cross-compiling emulator; a test that holds a display
# slot runs in that slot's prefix, on that slot's display (tools/display-slot.sh).
# "--init" only creates the prefixes (the first start takes a while, so setup does it,
# not a test).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/display-slot.sh"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko: nothing here needs them, and their installers would ask.
# Without the debugger a crashing program ends at once instead of waiting for input.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winedbg.exe=d}"

prepare_prefix() {
  export WINEPREFIX=$1
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
  fi
  # No window manager runs on the virtual display; Wine would wait for one (about 2 s)
  # whenever a managed top-level window goes away.
  if [ ! -f "$WINEPREFIX/.unmanaged" ]; then
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    # The server that made these changes started its desktop without a display; let it
    # go before anything opens a window.
    wineserver -w
    touch "$WINEPREFIX/.unmanaged"
  fi
  # Debian's Wine does not look where fonts-wine puts Wine's own fonts, and without
  # Tahoma GDI+ has no generic sans-serif family, so text drawn with it would not show.
  # Linked into the prefix's font folder, where Wine does look.
  local fonts="$WINEPREFIX/drive_c/windows/Fonts"
  if [ -d "$fonts" ] && [ ! -e "$fonts/tahoma.ttf" ] && [ -e /usr/share/wine/fonts/tahoma.ttf ]; then
    ln -sf /usr/share/wine/fonts/*.ttf "$fonts/" 2>/dev/null || true  # a parallel run may win
  fi
}

if [ "${1:-}" = "--init" ]; then
  prepare_prefix "$quelmar_base_prefix"
  # The other slots' prefixes start as copies of the first, made while no server runs
  # in it: a copy takes a second where a new prefix takes a while.
  for ((n = 1; n < quelmar_display_slots; n++)); do
    copy=$(quelmar_slot_prefix $n)
    if [ ! -f "$copy/.unmanaged" ]; then
      WINEPREFIX="$quelmar_base_prefix" wineserver -w
      rm -rf "$copy.partial" "$copy"
      cp -a "$quelmar_base_prefix" "$copy.partial"
      mv "$copy.partial" "$copy"
    fi
    prepare_prefix "$copy"
  done
  exit 0
fi

slot=$(quelmar_test_slot)
quelmar_use_slot_display "$slot"
prepare_prefix "$(quelmar_slot_prefix "$slot")"

# Windows tests open real windows: give them a display when there is none. xvfb-run ends
# that display as soon as its command does, and Wine's desktop and service processes
# outlive the program: each would print "X connection to :N broken" as the display went.
# So the command waits for the prefix's server, which ends once they have. (A server
# kept for ever by tools/with-display.sh on another display is not waited for long.)
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" \
    bash -c 'wine "$@"; rc=$?; timeout 30 wineserver -w; exit $rc' wine-run "$@"
fi
exec wine "$@"
