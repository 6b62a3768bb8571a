#!/bin/sh
# Builds and runs every test: the warning-clean build, the same tests again
# under AddressSanitizer and UndefinedBehaviorSanitizer, then each libFuzzer
# target for a bounded time (FUZZ_SECONDS, 60 by default).
set -eu
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}
FUZZ_SECONDS=${FUZZ_SECONDS:-60}

echo "== build (warnings are errors)"
cmake -S . -B build -DGRIX_WERROR=ON -DGRIX_TESTS=ON -DGRIX_SANITIZE=OFF >/dev/null
cmake --build build -j"$JOBS"
echo "== tests"
(cd build && ctest --output-on-failure -j"$JOBS")

echo "== build with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DGRIX_WERROR=ON -DGRIX_TESTS=ON -DGRIX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j"$JOBS"
echo "== tests under the sanitizers"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j"$JOBS")

if [ "$FUZZ_SECONDS" -gt 0 ] && [ -f fuzz/CMakeLists.txt ]; then
  echo "== fuzzing, ${FUZZ_SECONDS}s per target"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DGRIX_FUZZ=ON -DGRIX_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build-fuzz -j"$JOBS"
  scripts/fuzz.sh build-fuzz "$FUZZ_SECONDS"
fi
