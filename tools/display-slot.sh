# Sourced by the scripts that start Windows programs: the display and the Wine prefix
# of each display slot.
#
# Tests that open windows or drive the pointer and the keyboard focus take one slot of
# CTest's "display" resource (tests/win32/displays.json, one line per slot). Each slot
# has a display and a Wine prefix, and so a Wine server, of its own: two such tests run
# side by side without sharing a pointer, a focus or a foreground window. Slot 0 is the
# prefix build/wine (or QUELMAR_WINEPREFIX) on the display in DISPLAY, where the tests
# that take no slot run as well; slot n is the prefix with "-n" appended, on the display
# that tools/with-display.sh lists for it in QUELMAR_DISPLAYS (one per slot, in order).

quelmar_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
quelmar_base_prefix="${QUELMAR_WINEPREFIX:-$quelmar_root/build/wine}"
quelmar_display_slots=$(grep -c '"id"' "$quelmar_root/tests/win32/displays.json")

quelmar_slot_prefix() {
  if [ "$1" = 0 ]; then echo "$quelmar_base_prefix"; else echo "$quelmar_base_prefix-$1"; fi
}

# The slot CTest gave the running test ("id:1,slots:1"), 0 when it gave none.
quelmar_test_slot() {
  if [[ "${CTEST_RESOURCE_GROUP_0_DISPLAY:-}" =~ ^id:([0-9]+), ]]; then
    echo "${BASH_REMATCH[1]}"
  else
    echo 0
  fi
}

# Points DISPLAY at the slot's display. A slot other than 0 with no display listed has
# none: the program then starts a virtual display of its own rather than share one.
quelmar_use_slot_display() {
  local displays
  read -r -a displays <<<"${QUELMAR_DISPLAYS:-}"
  if [ -n "${displays[$1]:-}" ]; then
    export DISPLAY="${displays[$1]}"
  elif [ "$1" != 0 ]; then
    unset DISPLAY
  fi
}
