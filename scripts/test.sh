#!/usr/bin/env bash
# Installs what is missing, builds everything with the sanitizers and runs
# every test, then builds the fuzz targets with clang and runs each briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQ9_SANITIZE=ON
cmake --build build/test -j "$jobs"
(cd build/test && ctest --output-on-failure -j "$jobs" --timeout 300)

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQ9_FUZZ=ON
cmake --build build/fuzz -j "$jobs"
for target in build/fuzz/tests/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=tests/fuzz/corpus/${name#fuzz_}
  mkdir -p build/fuzz/corpus-"$name"
  echo "fuzzing $name"
  "$target" -max_total_time="${Q9_FUZZ_SECONDS:-20}" -rss_limit_mb=2048 \
    build/fuzz/corpus-"$name" $( [ -d "$corpus" ] && echo "$corpus" ) 2>&1 | tail -n 3
done
echo "all tests passed"
