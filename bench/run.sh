#!/bin/sh
# `make bench`: builds an optimised grix (with the test peers that some
# benchmarks talk to) and runs every benchmark in bench/.  Benchmarks print
# their figures and targets; none of them is run by the tests.
set -eu
cd "$(dirname "$0")/.."
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)"
status=0
for bench in bench/*.py; do
  [ "$bench" = bench/gen_project.py ] && continue
  echo "== $bench"
  /usr/bin/python3 "$bench" "$build" || status=1
done
exit $status
