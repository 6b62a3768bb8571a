#!/bin/sh
# Runs every fuzz target in BUILD_DIR/fuzz for SECONDS each, starting from the
# committed seed corpus.  Fails on the first crash, which libFuzzer writes out.
set -eu
build=$(cd "$1" && pwd)
seconds=$2
cd "$(dirname "$0")/.."
status=0
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  seeds="fuzz/corpus/${name#fuzz_}"
  work="$build/fuzz/work/$name"
  mkdir -p "$work" "$build/fuzz/crashes"
  echo "-- $name"
  if ! "$target" -max_total_time="$seconds" -print_final_stats=0 \
      -artifact_prefix="$build/fuzz/crashes/$name-" "$work" "$seeds" \
      >"$build/fuzz/$name.log" 2>&1; then
    tail -40 "$build/fuzz/$name.log"
    status=1
  fi
done
exit $status
