#!/usr/bin/env bash
# Checks of the built DLL as a file, the way someone installing it would meet it.
#
#   check-dll.sh imports OBJDUMP DLL
#       The DLL is a 32-bit PE file whose imports are all system DLLs that every
#       Windows has: nothing of MinGW's runtime (libgcc*, libstdc++*, libwinpthread*),
#       which a user's machine does not have.
#   check-dll.sh fresh-prefix WORKDIR DLL REFHOST
#       The DLL loads and plays in a Wine prefix made here and now, with nothing
#       installed in it, from a folder that holds only it and the reference host.
#       WORKDIR is replaced; it is removed again when the check passes.
set -euo pipefail

fail() {
  echo "check-dll: $*" >&2
  exit 1
}

# Lower case, as Windows compares module names.
allowed_imports=(kernel32.dll user32.dll gdi32.dll gdiplus.dll msvcrt.dll advapi32.dll
  comctl32.dll comdlg32.dll ole32.dll oleaut32.dll shell32.dll shlwapi.dll uxtheme.dll
  version.dll winmm.dll imm32.dll msimg32.dll ws2_32.dll)

check_imports() {
  local objdump=$1 dll=$2
  [ -f "$dll" ] || fail "no DLL at $dll"
  local headers
  headers=$("$objdump" -p "$dll") || fail "$objdump cannot read $dll"
  grep -q 'file format pei-i386' <<<"$headers" || fail "$dll is not a 32-bit PE file"
  local imports
  imports=$(sed -n 's/^[[:space:]]*DLL Name: *//p' <<<"$headers" | tr 'A-Z' 'a-z' | sort -u)
  [ -n "$imports" ] || fail "$dll imports nothing at all: $objdump's output is not what this reads"
  local foreign=()
  for name in $imports; do
    local ok=0
    for allowed in "${allowed_imports[@]}"; do
      [ "$name" = "$allowed" ] && ok=1
    done
    [ $ok = 1 ] || foreign+=("$name")
  done
  if [ ${#foreign[@]} -gt 0 ]; then
    fail "$dll imports ${foreign[*]}, which a plain Windows does not have" \
      "(all imports: $(echo $imports))"
  fi
  echo "check-dll: $dll imports only system DLLs: $(echo $imports)"
}

check_fresh_prefix() {
  # Wine wants an absolute prefix; the program runs from another folder.
  local work dll refhost
  work=$(realpath -m "$1") dll=$(realpath -m "$2") refhost=$(realpath -m "$3")
  [ -f "$dll" ] || fail "no DLL at $dll"
  [ -f "$refhost" ] || fail "no reference host at $refhost"
  # Windows programs open windows: on the display of the test's display slot, or on one
  # of their own when there is none (which then needs no slot).
  source "$(dirname "${BASH_SOURCE[0]}")/../../tools/display-slot.sh"
  quelmar_use_slot_display "$(quelmar_test_slot)"
  if [ -z "${DISPLAY:-}" ]; then
    exec env -u CTEST_RESOURCE_GROUP_0_DISPLAY xvfb-run -a -s "-screen 0 1280x1024x24" \
      bash "$0" fresh-prefix "$work" "$dll" "$refhost"
  fi
  rm -rf "$work"
  mkdir -p "$work/alone"
  cp "$dll" "$work/alone/quelmar.dll"
  cp "$refhost" "$work/alone/refhost.exe"

  export WINEPREFIX="$work/prefix"
  export WINEDEBUG=-all
  # No Mono or Gecko installers (they would ask, and there is no network), and no
  # debugger waiting for input if the program crashes. Nothing is added to the prefix.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
  trap 'wineserver -k 2>/dev/null; wineserver -w 2>/dev/null' EXIT
  # Made without the display, so that no set-up window opens on it.
  env -u DISPLAY timeout 180 wineboot -i >/dev/null 2>&1 || fail "wineboot cannot make $WINEPREFIX"
  wineserver -w

  local out rc=0
  out=$(cd "$work/alone" && timeout 120 wine refhost.exe --dll '.\quelmar.dll' --signal sine \
    --level -6 --seconds 0.5 --interval 500 --fast 2>&1) || rc=$?
  echo "$out"
  [ $rc = 0 ] || fail "refhost.exe ended with $rc in the fresh prefix"
  grep -q '^Effect "Quelmar" (2 inputs, 2 outputs)' <<<"$out" || fail "the effect did not load"
  grep -q '^  0.50 s  Peak \[dB\] L: -6.0  R: -6.0   RMS \[dB\] L: ' <<<"$out" ||
    fail "the effect did not measure the -6 dBFS sine"
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  trap - EXIT
  rm -rf "$work"
  echo "check-dll: $dll loads and plays in a fresh Wine prefix"
}

case "${1:-}" in
  imports)
    [ $# = 3 ] || fail "usage: check-dll.sh imports OBJDUMP DLL"
    check_imports "$2" "$3"
    ;;
  fresh-prefix)
    [ $# = 4 ] || fail "usage: check-dll.sh fresh-prefix WORKDIR DLL REFHOST"
    shift
    check_fresh_prefix "$@"
    ;;
  *)
    fail "usage: check-dll.sh imports OBJDUMP DLL | fresh-prefix WORKDIR DLL REFHOST"
    ;;
esac
