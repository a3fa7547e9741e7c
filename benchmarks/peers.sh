#!/usr/bin/env bash
# Puts the audio path beside `sox stats` and `ffmpeg -af astats` on the same machine
# and the same 10-minute stereo 44.1 kHz file, in nanoseconds per channel-sample. The
# meter's figure comes from the native benchmark (build/native, or the folder given as
# $QUELMAR_NATIVE_BUILD): Process at 1024 samples of 64-bit float, clean audio.
# Each figure is the best of three runs, each run a process of its own: the runs differ
# by several percent on a shared machine, and for the benchmark also by where its
# buffers land, which changes from process to process.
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

runs=3

# Wall time of a command over the file, in ns per channel-sample: the best of the runs.
per_sample() {
  local start end best="" ns
  for _ in $(seq "$runs"); do
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    ns=$(awk -v s="$start" -v e="$end" -v n="$samples" 'BEGIN { printf "%.3f", (e - s) * 1e9 / n }')
    best=$(awk -v a="$ns" -v b="${best:-$ns}" 'BEGIN { print (a < b ? a : b) }')
  done
  printf '%.3f' "$best"
}

# The benchmark's CPU time per call, over both channels of 1024 samples: the best
# repetition of the runs.
ours_per_sample() {
  for _ in $(seq "$runs"); do
    "$build/benchmarks/quelmar_bench" --benchmark_filter='^process/f64/1024/clean$' \
      --benchmark_repetitions=3 --benchmark_format=csv 2>/dev/null
  done | awk -F, '$1 == "\"process/f64/1024/clean\"" && (best == "" || $4 < best) { best = $4 }
                  END { printf "%.3f", best / 2048 }'
}

sox_ns=$(per_sample sox "$work/peers.wav" -n stats)
ffmpeg_ns=$(per_sample ffmpeg -nostdin -hide_banner -i "$work/peers.wav" -af astats -f null -)
ours_ns=$(ours_per_sample)

printf '%-34s %12s %10s\n' "ns per channel-sample" "ns" "x ours"
printf '%-34s %12s %10s\n' "Quelmar Process (native bench)" "$ours_ns" "1"
awk -v o="$ours_ns" -v s="$sox_ns" -v f="$ffmpeg_ns" 'BEGIN {
  printf "%-34s %12.3f %10.1f\n", "sox stats", s, s / o
  printf "%-34s %12.3f %10.1f\n", "ffmpeg -af astats", f, f / o
}'
