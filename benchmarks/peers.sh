#!/usr/bin/env bash
# Puts the audio path beside `sox stats` on the same machine, in nanoseconds per
# channel-sample: sox over a 10-minute stereo 44.1 kHz file, Process from the native
# benchmark at 1024 samples of 64-bit float. Run after `make native`.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/setup.sh" --peers
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds=600
sox -n -r 44100 -c 2 -b 16 "$work/peers.wav" synth "$seconds" sine 440 sine 1000 vol 0.5
samples=$((seconds * 44100 * 2))
start=$(date +%s.%N)
sox "$work/peers.wav" -n stats 2>/dev/null
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" -v n="$samples" \
  'BEGIN { printf "%-16s %.2f ns per channel-sample\n", "sox stats:", (e - s) * 1e9 / n }'

"$root/build/native/benchmarks/quelmar_bench" --benchmark_filter='BM_(Process|Copy)<double>/1024$' \
  --benchmark_format=csv 2>/dev/null |
  awk -F, 'NR > 1 { gsub(/"/, "", $1); printf "%-16s %.2f ns per channel-sample\n", $1 ":", 1e9 / $7 }'
