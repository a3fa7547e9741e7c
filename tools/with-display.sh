#!/usr/bin/env bash
# Runs a command on a virtual X display when there is none, and ends Wine's own
# processes before that display goes away (they would complain about the lost
# connection otherwise). For CTest, which hands out display slots, every slot but the
# first also gets a virtual display, listed in QUELMAR_DISPLAYS, and its own prefix's
# Wine server (tools/display-slot.sh).
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/display-slot.sh"
export WINEPREFIX="$quelmar_base_prefix"

own_display=${QUELMAR_OWN_DISPLAY:-0}
unset QUELMAR_OWN_DISPLAY
if [ -z "${DISPLAY:-}" ]; then
  QUELMAR_OWN_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

# Wine's server and its system processes outlive the program that starts them, and keep
# its output open: CTest would wait for whichever test started them until the last test
# ends, and could time it out. Started here first, with nothing of ours open, they hold
# no test's output.
start_wine() {
  WINEPREFIX=$1 DISPLAY=$2 wineserver -p </dev/null >/dev/null 2>&1
  WINEPREFIX=$1 DISPLAY=$2 WINEDEBUG=-all wine cmd /c exit </dev/null >/dev/null 2>&1
}
stop_wine() {
  WINEPREFIX=$1 wineserver -k 2>/dev/null
  WINEPREFIX=$1 wineserver -w 2>/dev/null
}

# A display of its own for one more slot; Xvfb picks a free number and writes it once
# clients can connect.
xvfb_pids=()
start_display() {
  local ready
  ready=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$ready" </dev/null >/dev/null 2>&1 &
  xvfb_pids+=($!)
  for _ in $(seq 200); do
    [ -s "$ready" ] && break
    sleep 0.05
  done
  local number
  number=$(tr -d '[:space:]' <"$ready")
  rm -f "$ready"
  [ -n "$number" ] || { echo "with-display: Xvfb did not start" >&2; return 1; }
  displays+=(":$number")
}

displays=("$DISPLAY")
slots=1
if [ "$(basename "${1:-}")" = ctest ]; then slots=$quelmar_display_slots; fi
stop_all() {
  for ((n = slots - 1; n >= 1; n--)); do stop_wine "$(quelmar_slot_prefix $n)"; done
  [ "$own_display" = 1 ] && stop_wine "$quelmar_base_prefix"
  for pid in "${xvfb_pids[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
}
trap stop_all EXIT

if [ "$slots" -gt 1 ]; then
  "$here/wine-run.sh" --init || exit 1
  for ((n = 1; n < slots; n++)); do start_display || exit 1; done
  export QUELMAR_DISPLAYS="${displays[*]}"
fi
starting=()
if [ "$own_display" = 1 ]; then
  start_wine "$quelmar_base_prefix" "${displays[0]}" &
  starting+=($!)
fi
for ((n = 1; n < slots; n++)); do
  start_wine "$(quelmar_slot_prefix $n)" "${displays[$n]}" &
  starting+=($!)
done
for pid in "${starting[@]}"; do wait "$pid"; done

"$@"
exit $?
