#!/usr/bin/env bash
# Puts the audio path beside `sox stats` and `ffmpeg -af astats` on the same machine
# and the same 10-minute stereo 44.1 kHz file, in nanoseconds per channel-sample. The
# meter's figure comes from the native benchmark (build/native, or the folder given as
# $QUELMAR_NATIVE_BUILD): Process at 1024 samples of 64-bit float, clean audio.
# Run after `make native`.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${QUELMAR_NATIVE_BUILD:-$root/build/native}"
"$root/tools/setup.sh" --peers
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds=600
samples=$((seconds * 44100 * 2))
sox -n -r 44100 -c 2 -b 16 "$work/peers.wav" synth "$seconds" sine 440 sine 1000 vol 0.5

# Wall time of a command over the file, in ns per channel-sample.
per_sample() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" -v n="$samples" 'BEGIN { printf "%.3f", (e - s) * 1e9 / n }'
}

sox_ns=$(per_sample sox "$work/peers.wav" -n stats)
ffmpeg_ns=$(per_sample ffmpeg -nostdin -hide_banner -i "$work/peers.wav" -af astats -f null -)
ours_ns=$("$build/benchmarks/quelmar_bench" --benchmark_filter='^process/f64/1024/clean$' \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
  awk -F, '$1 ~ /_median"?$/ { printf "%.3f", $4 / 2048 }')

printf '%-34s %12s %10s\n' "ns per channel-sample" "ns" "x ours"
printf '%-34s %12s %10s\n' "Quelmar Process (native bench)" "$ours_ns" "1"
awk -v o="$ours_ns" -v s="$sox_ns" -v f="$ffmpeg_ns" 'BEGIN {
  printf "%-34s %12.3f %10.1f\n", "sox stats", s, s / o
  printf "%-34s %12.3f %10.1f\n", "ffmpeg -af astats", f, f / o
}'
