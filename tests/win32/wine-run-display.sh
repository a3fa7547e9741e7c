#!/usr/bin/env bash
# tools/wine-run.sh where there is no display: the program runs on a virtual display of
# its own, and what the user sees of the run is the program's output only. Wine's
# desktop and service processes outlive the program; were the display ended before
# them, each would print "X connection to :N broken (explicit kill or server shutdown)."
#
#   wine-run-display.sh WORKDIR REFHOST DLL
#       In a Wine prefix of its own (made in WORKDIR, which is replaced and removed
#       again when the check passes), so that no server kept by tools/with-display.sh
#       is shared.
set -euo pipefail

fail() {
  echo "wine-run-display: $*" >&2
  exit 1
}

[ $# = 3 ] || fail "usage: wine-run-display.sh WORKDIR REFHOST DLL"
work=$(realpath -m "$1") refhost=$(realpath -m "$2") dll=$(realpath -m "$3")
tools=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tools" && pwd)
rm -rf "$work"
mkdir -p "$work"

export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
trap 'wineserver -k 2>/dev/null; wineserver -w 2>/dev/null' EXIT
env -u DISPLAY timeout 180 wineboot -i >/dev/null 2>&1 || fail "wineboot cannot make $WINEPREFIX"
wineserver -w

# As a user runs it on a machine without a display: no slot, no display, this prefix.
rc=0
out=$(env -u DISPLAY -u CTEST_RESOURCE_GROUP_0_DISPLAY -u QUELMAR_DISPLAYS \
  QUELMAR_WINEPREFIX="$WINEPREFIX" timeout 120 "$tools/wine-run.sh" "$refhost" --dll "$dll" \
  --signal sine --level -6 --seconds 0.5 --interval 500 2>&1) || rc=$?
echo "$out"
[ $rc = 0 ] || fail "refhost.exe ended with $rc"
# The effect showed its window, so Wine did talk to the display.
grep -q '^  0.50 s  Peak \[dB\] L: -6.0  R: -6.0' <<<"$out" || fail "the effect did not play"
if grep -q 'X connection to' <<<"$out"; then
  fail "Wine's processes lost their display before they ended"
fi
trap - EXIT
rm -rf "$work"
echo "wine-run-display: no stray lines after the program's own"
