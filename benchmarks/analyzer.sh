#!/usr/bin/env bash
# How fast quelmar-analyze measures files, beside `sox stats` on the same file, and how
# much faster many files go with one job per core than with one job, as WAV (where
# reading the file is most of the work; beside it, the files only read, the least any
# measurement can do) and as FLAC (where decoding is). Wall time, decoding included, each
# figure the best of three runs (runs differ by several percent on a shared machine).
# Prints the tables for the README. Run after `make analyzer`.
#
#   benchmarks/analyzer.sh            # a 20-minute file; 16 files of 5 minutes
#   MINUTES=5 FILES=8 benchmarks/analyzer.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
analyzer="${QUELMAR_ANALYZER:-$root/build/bin/quelmar-analyze}"
"$root/tools/setup.sh" --peers
minutes="${MINUTES:-20}"
files="${FILES:-16}"
cores=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Music-like rather than silent: two sines and some noise, so that no decoder or
# measurement takes a shortcut.
sox -n -r 44100 -c 2 -b 16 "$work/long.wav" synth "$((minutes * 60))" sine 440 sine 1000 \
  synth whitenoise mix vol 0.4
for i in $(seq "$files"); do
  sox -n -r 44100 -c 2 -b 16 "$work/take$i.wav" synth 300 sine $((200 + i * 50)) synth pinknoise mix \
    vol 0.3
  sox "$work/take$i.wav" "$work/take$i.flac"
done

# The best wall time of three runs of a command, in seconds.
best_of_three() {
  local best="" t
  for _ in 1 2 3; do
    t=$( { TIMEFORMAT='%R'; time "$@" >/dev/null 2>&1; } 2>&1 )
    best=$(awk -v a="$t" -v b="${best:-$t}" 'BEGIN { print (a < b ? a : b) }')
  done
  echo "$best"
}

# A first pass of each so that both find the file in the page cache.
cat "$work"/*.wav >/dev/null
ours=$(best_of_three "$analyzer" -q "$work/long.wav")
sox_stats=$(best_of_three sox "$work/long.wav" -n stats)
printf '\n%s-minute stereo 16-bit 44.1 kHz WAV, wall time (best of 3)\n\n' "$minutes"
printf '| Program | Seconds | x quelmar-analyze |\n|---|---:|---:|\n'
awk -v o="$ours" -v s="$sox_stats" 'BEGIN {
  printf "| quelmar-analyze | %.3f | 1.0 |\n", o
  printf "| sox stats | %.3f | %.1f |\n", s, s / o
}'

# The jobs get as many cores as they are, with taskset: 4, 8 and all of them, where the
# machine has them.
core_counts=()
for n in 4 8 "$cores"; do
  if [ "$n" -le "$cores" ] && [[ ! " ${core_counts[*]} " =~ " $n " ]]; then core_counts+=("$n"); fi
done
printf '\n%s files of 5 minutes, stereo 16-bit 44.1 kHz, wall time (best of 3)\n\n' "$files"
printf '| Files | Cores | Jobs | Seconds | Speed-up | Speed-up / cores |\n|---|---:|---:|---:|---:|---:|\n'
# The rows of one kind: its label, then its command, in which JOBS stands for the number
# of jobs; one job on one core, then n jobs on n cores.
rows() {
  local kind=$1 one all n
  shift
  one=$(best_of_three taskset -c 0 "${@/#JOBS/1}")
  printf '| %s | 1 | 1 | %.3f | 1.0 | |\n' "$kind" "$one"
  for n in "${core_counts[@]}"; do
    all=$(best_of_three taskset -c "0-$((n - 1))" "${@/#JOBS/$n}")
    awk -v k="$kind" -v one="$one" -v all="$all" -v n="$n" 'BEGIN {
      printf "| %s | %d | %d | %.3f | %.1f | %.2f |\n", k, n, n, all, one / all, one / all / n
    }'
  done
}
rows WAV "$analyzer" -q -j JOBS "$work"/take*.wav
# The least any measurement of the WAV files can do: read each file's bytes once, as
# many files at a time as there are jobs. Where this row stops scaling, the memory does.
printf '%s\n' "$work"/take*.wav >"$work/wav.list"
rows "WAV, read only" xargs -a "$work/wav.list" -d '\n' -P JOBS -n 1 cat
rows FLAC "$analyzer" -q -j JOBS "$work"/take*.flac
