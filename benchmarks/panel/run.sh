#!/usr/bin/env bash
# Prints what the panel costs under Wine:
#  1. the panel refresh with steady and with changing levels beside one full repaint of
#     the panel, in microseconds (panelbench.exe: median and p99) and as ratios, and
#  2. the CPU share of refhost.exe playing a 48 kHz stereo file in real time with the
#     plug-in's panel shown, beside the same run with the stand-in effect that has a
#     window of its own but does nothing (windoweffect) and the one without a window
#     (nowindoweffect). The share is the process's user + system time over the wall time
#     of the run; Wine's own start-up is in all three rows alike, so the plug-in's cost
#     is the difference of the first two.
# Usage: benchmarks/panel/run.sh [BUILD_DIR] [SECONDS]   (defaults: build/win32, 30)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
if [ -z "${DISPLAY:-}" ]; then exec tools/with-display.sh "$0" "$@"; fi
build=${1:-build/win32}
seconds=${2:-30}
refhost="$build/tools/refhost/refhost.exe"
wav="$build/benchmarks/panel/play48k.wav"

# A 48 kHz stereo 16-bit file: a -12 dBFS sine left, a -20 dBFS one right.
python3 - "$wav" "$seconds" <<'PY'
import math, struct, sys, wave
path, seconds = sys.argv[1], float(sys.argv[2])
rate = 48000
frames = int(rate * seconds)
left, right = 32767 * 10 ** (-12 / 20), 32767 * 10 ** (-20 / 20)
with wave.open(path, "wb") as w:
    w.setnchannels(2)
    w.setsampwidth(2)
    w.setframerate(rate)
    data = bytearray()
    for n in range(frames):
        data += struct.pack("<hh", int(left * math.sin(2 * math.pi * 997 * n / rate)),
                            int(right * math.sin(2 * math.pi * 440 * n / rate)))
    w.writeframes(bytes(data))
PY

tools/wine-run.sh "$build/benchmarks/panel/panelbench.exe" "$build/quelmar.dll" 2000

echo "CPU share of refhost.exe playing ${seconds} s of 48 kHz stereo in real time, panel shown:"
# One short run first, so that Wine's start-up is warm for all three.
tools/wine-run.sh "$refhost" --dll "$build/quelmar.dll" --wav "$wav" --seconds 1 --fast >/dev/null
for dll in quelmar windoweffect nowindoweffect; do
  path="$build/quelmar.dll"
  [ "$dll" != quelmar ] && path="$build/tests/win32/$dll.dll"
  out=$( { /usr/bin/time -f "%e %U %S" tools/wine-run.sh "$refhost" --dll "$path" --wav "$wav" \
           --realtime --interval 1000 >/dev/null; } 2>&1 | tail -1 )
  read -r wall user sys <<<"$out"
  awk -v d="$dll" -v w="$wall" -v u="$user" -v s="$sys" \
    'BEGIN { printf "  %-15s wall %6.2f s  user %6.2f s  system %6.2f s  share %5.2f %%\n",
                   d, w, u, s, (u + s) / w * 100 }'
done
