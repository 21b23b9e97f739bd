#!/usr/bin/env bash
# Installs what is missing, builds everything with the sanitizers and runs
# every test, then builds the fuzz targets with clang and runs each briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# Every sanitizer report stops the program that made it, so it fails a test
# or a fuzz run.
sanitizer_options=halt_on_error=1:abort_on_error=1:print_stacktrace=1
export ASAN_OPTIONS="$sanitizer_options${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="$sanitizer_options${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

jobs=$(nproc)
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQ9_SANITIZE=ON
cmake --build build/test -j "$jobs"
(cd build/test && ctest --output-on-failure -j "$jobs" --timeout 300)

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQ9_FUZZ=ON
cmake --build build/fuzz -j "$jobs"
# Each fuzz target runs briefly, several at once, seeded from its corpus
# folder when there is one; a crash fails the run and shows its report.
fuzz_one() {
  local target=$1 name corpus
  name=$(basename "$target")
  corpus=tests/fuzz/corpus/${name#fuzz_}
  mkdir -p build/fuzz/corpus-"$name"
  if "$target" -max_total_time="${Q9_FUZZ_SECONDS:-20}" -rss_limit_mb=2048 \
       build/fuzz/corpus-"$name" $( [ -d "$corpus" ] && echo "$corpus" ) \
       > build/fuzz/"$name".log 2>&1; then
    echo "fuzzed $name: $(tail -n 1 build/fuzz/"$name".log)"
  else
    echo "fuzz target $name failed:"; tail -n 60 build/fuzz/"$name".log; return 1
  fi
}
export -f fuzz_one
find build/fuzz/tests/fuzz -maxdepth 1 -type f -executable -name 'fuzz_*' -print0 |
  xargs -0 -r -P "$jobs" -I{} bash -c 'fuzz_one "$1"' _ {}
echo "all tests passed"
