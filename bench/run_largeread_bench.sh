#!/usr/bin/env bash
# Reads large messages through the library's RPC transport and through its
# floor, side by side in one run.
#   bench/run_largeread_bench.sh [BUILD_DIR] [MEGABYTES] [COUNT]
# The build dir (default build/bench) is made with:
#   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQ9_BENCH=ON -DQ9_TESTS=OFF
#   cmake --build build/bench -j 4 --target largeread_bench largeread_floor
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
mb=${2:-50}
count=${3:-5}
"$build/bench/largeread_bench" "$mb" "$count"
"$build/bench/largeread_floor" "$mb" "$count"
