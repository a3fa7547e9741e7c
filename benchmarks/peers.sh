#!/usr/bin/env bash
# Puts the audio path beside `sox stats` and `ffmpeg -af astats` on the same machine
# and the same 10-minute stereo 44.1 kHz file, in nanoseconds per channel-sample. The
# meter's figure comes from the native benchmark (build/native, or the folder given as
# $QUELMAR_NATIVE_BUILD): Process at 1024 samples of 64-bit float, clean audio, in CPU
# time on one thread. The peers' figures are their whole run over the file, in CPU time
# (user and system, all their threads: ffmpeg decodes and encodes beside the filter)
# and, for comparison, in wall time. The ratios are of CPU time, the cost per
# channel-sample, as the meter's is.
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

# CPU and wall time of a command over the file, in ns per channel-sample: the best of
# the runs, each on its own. Prints "cpu wall".
per_sample() {
  local times cpu wall bestCpu="" bestWall=""
  for _ in $(seq "$runs"); do
    times=$( { TIMEFORMAT='%R %U %S'; time "$@" >/dev/null 2>&1; } 2>&1 )
    read -r wall cpu < <(awk -v n="$samples" '{ printf "%.3f %.3f\n", $1 * 1e9 / n, ($2 + $3) * 1e9 / n }' <<<"$times")
    bestCpu=$(awk -v a="$cpu" -v b="${bestCpu:-$cpu}" 'BEGIN { print (a < b ? a : b) }')
    bestWall=$(awk -v a="$wall" -v b="${bestWall:-$wall}" 'BEGIN { print (a < b ? a : b) }')
  done
  printf '%.3f %.3f\n' "$bestCpu" "$bestWall"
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

read -r sox_cpu sox_wall < <(per_sample sox "$work/peers.wav" -n stats)
read -r ffmpeg_cpu ffmpeg_wall < <(per_sample ffmpeg -nostdin -hide_banner -i "$work/peers.wav" -af astats -f null -)
ours=$(ours_per_sample)

printf '%-34s %10s %10s %12s %12s\n' "ns per channel-sample" "CPU" "wall" "x ours CPU" "x ours wall"
printf '%-34s %10s %10s %12s %12s\n' "Quelmar Process (native bench)" "$ours" "" "1" ""
awk -v o="$ours" -v sc="$sox_cpu" -v sw="$sox_wall" -v fc="$ffmpeg_cpu" -v fw="$ffmpeg_wall" 'BEGIN {
  printf "%-34s %10.3f %10.3f %12.1f %12.1f\n", "sox stats", sc, sw, sc / o, sw / o
  printf "%-34s %10.3f %10.3f %12.1f %12.1f\n", "ffmpeg -af astats", fc, fw, fc / o, fw / o
}'
