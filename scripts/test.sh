#!/bin/bash
# Builds and runs every test: the warning-clean build, the same tests again
# under AddressSanitizer and UndefinedBehaviorSanitizer, then each libFuzzer
# target for a bounded time (FUZZ_SECONDS, 60 by default).  Each build is a
# CMake preset (CMakePresets.json): dev, sanitizers, fuzz.
# pipefail: a failing ctest fails the script although its output goes through tee.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}
FUZZ_SECONDS=${FUZZ_SECONDS:-60}

echo "== build (warnings are errors)"
cmake --preset dev >/dev/null
cmake --build --preset dev -j"$JOBS"
echo "== tests"
ctest --preset dev -j"$JOBS" | tee build/ctest-summary.txt

echo "== build with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset sanitizers >/dev/null
cmake --build --preset sanitizers -j"$JOBS"
echo "== tests under the sanitizers"
ctest --preset sanitizers -j"$JOBS" | tee build-asan/ctest-summary.txt

if [ "$FUZZ_SECONDS" -gt 0 ] && [ -f fuzz/CMakeLists.txt ]; then
  echo "== fuzzing, ${FUZZ_SECONDS}s per target"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j"$JOBS"
  scripts/fuzz.sh build-fuzz "$FUZZ_SECONDS"
fi

# One closing line for both test runs (ctest prints "... N tests failed out of M").
total=0 failed=0
for f in build/ctest-summary.txt build-asan/ctest-summary.txt; do
  line=$(grep "tests failed out of" "$f" | tail -1)
  failed=$((failed + $(echo "$line" | sed 's/.* \([0-9]*\) tests failed out of .*/\1/')))
  total=$((total + $(echo "$line" | sed 's/.*out of \([0-9]*\).*/\1/')))
done
echo "tests: $((total - failed)) passed, $failed failed"
