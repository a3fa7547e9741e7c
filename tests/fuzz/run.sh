#!/usr/bin/env bash
# run.sh FUZZER SEEDS WORK [--fresh] [libFuzzer flags...]
# Fuzzes from the checked-in SEEDS and keeps each new input in WORK/corpus, so the
# checked-in corpus is never written; an input that breaks the fuzzer lands in
# WORK/crashes/. --fresh empties WORK first, so that a seeded run is the same run every
# time. Fails when the fuzzer does.
set -euo pipefail
fuzzer=$1 seeds=$2 work=$3
shift 3
if [ "${1:-}" = --fresh ]; then
  rm -rf "$work"
  shift
fi
mkdir -p "$work/corpus" "$work/crashes"
if ! "$fuzzer" -artifact_prefix="$work/crashes/" -print_final_stats=1 "$@" "$work/corpus" "$seeds"; then
  echo "$(basename "$fuzzer") failed: the input is in $work/crashes/; replay it with" \
       "$fuzzer $work/crashes/<file>" >&2
  exit 1
fi
