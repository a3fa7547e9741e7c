#!/usr/bin/env bash
# Instructions per Process call, counted by Callgrind on the native build: for every
# format, the clean and the heavily clipped signal, blocks of 16 and 1024 samples, and
# the fixed part of a call (the intercept at length 0 of the line through the 16- and
# 1024-sample f64 clean calls, as the benchmarks take the fixed cost). Counts are the
# same from run to run where timings on a shared machine move by a third, so that two
# trees can be compared change by change; they weigh every instruction alike and know
# nothing of cache misses, so the timed benchmarks stay the judge.
#
# Each figure is the difference of two runs of build/native/benchmarks/quelmar_calls,
# of 200 and 600 calls, divided by 400: what starting the program costs drops out.
# Run after `make native`; QUELMAR_NATIVE_BUILD names another build folder.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${QUELMAR_NATIVE_BUILD:-$root/build/native}"
"$root/tools/setup.sh" --instructions
calls="$build/benchmarks/quelmar_calls"
[ -x "$calls" ] || { echo "instructions: $calls is missing: run make native" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Instructions the program runs for the given arguments.
count() {
  valgrind --tool=callgrind --callgrind-out-file="$work/out" "$calls" "$@" >/dev/null 2>"$work/log" ||
    { cat "$work/log" >&2; exit 1; }
  sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$work/out"
}

# Instructions per call.
per_call() {
  local few many
  few=$(count "$1" "$2" "$3" 200)
  many=$(count "$1" "$2" "$3" 600)
  echo $(((many - few) / 400))
}

echo "inner loop under Callgrind: $(valgrind --tool=none "$calls" f64 16 clean 1 2>/dev/null | sed 's/.*, //')"
declare -A counted  # format/block/signal -> instructions per call
printf '%-6s %6s %-8s %14s %18s\n' format block signal "per call" "per channel-sample"
for format in f64 f32 i32 i16 u8; do
  for block in 16 1024; do
    for signal in clean clipped; do
      n=$(per_call "$format" "$block" "$signal")
      printf '%-6s %6d %-8s %14d %18.2f\n' "$format" "$block" "$signal" "$n" \
        "$(echo "$n / (2 * $block)" | bc -l)"
      counted[$format/$block/$signal]=$n
    done
  done
done
# The line through (16, I16) and (1024, I1024) at length 0.
fixed=$(echo "(${counted[f64/16/clean]} * 1024 - ${counted[f64/1024/clean]} * 16) / (1024 - 16)" | bc -l)
printf '\nfixed part of a call (f64 clean): %.0f instructions\n' "$fixed"
printf 'heavily clipped f64 / clean f64, 1024: %.2f\n' \
  "$(echo "${counted[f64/1024/clipped]} / ${counted[f64/1024/clean]}" | bc -l)"
