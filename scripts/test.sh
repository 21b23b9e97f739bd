#!/usr/bin/env bash
# Installs what is missing, builds everything with the sanitizers and runs
# every test, then builds the fuzz targets and runs each briefly. Each
# phase's time is printed as it ends. The fuzz targets are built after the
# tests, not beside them: even at the lowest priority, a build beside the
# tests made them some 200 s longer on an 8-processor machine here (1,050
# against 850 s), more than three times what the build takes on its own
# (58 s). The tests start and end processes all the time (a q9web child
# for every connection), and there that work slows down as soon as
# anything else runs.
#
# Both builds use clang. Built with it, a sanitized program's own writable
# data is about a seventh of what g++ makes of it (g++ puts the address checker's
# guard zones around each of the undefined-behaviour checker's records),
# and the leak check that ends every process, and every child q9web forks
# for a connection, reads all of that data: the tests' largest single
# cost.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

# Every sanitizer report stops the program that made it, so it fails a test
# or a fuzz run.
sanitizer_options=halt_on_error=1:abort_on_error=1:print_stacktrace=1
export ASAN_OPTIONS="$sanitizer_options${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="$sanitizer_options${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

# The compilers, the linker, the test server's interpreter and the browser
# take their memory from the C library's allocator; asked to, it gives them
# huge pages where the system allows it. On the virtual machines here a
# page fault costs some ten microseconds, and a compile touches tens of
# thousands of pages: the builds take about a quarter less time. (The
# sanitized programs have their own allocator, which this leaves alone.)
export GLIBC_TUNABLES="glibc.malloc.hugetlb=1${GLIBC_TUNABLES:+:$GLIBC_TUNABLES}"

jobs=$(nproc)
started=$SECONDS
phase_started=$SECONDS
phase_done() {
  echo "== $1: $((SECONDS - phase_started)) s (all so far: $((SECONDS - started)) s)"
  phase_started=$SECONDS
}

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQ9_SANITIZE=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build/test -j "$jobs"
phase_done "test build"

# Half as many tests at once as there are processors (at least two): each
# test keeps several processes busy at once (the test program, q9web and
# the child it forks for each connection, the model server, Chromium's
# processes), and more tests than that only queue for the processors. On
# an 8-processor machine here the tests took 865 s four at a time and
# 950 to 1,060 s eight at a time.
test_jobs=$(( jobs / 2 > 2 ? jobs / 2 : 2 ))
(cd build/test && ctest --output-on-failure -j "$test_jobs" --timeout 300)
phase_done "tests"

mkdir -p build
if ! { CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja \
         -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQ9_FUZZ=ON &&
       cmake --build build/fuzz -j "$jobs" --target fuzz_targets; } > build/fuzz-build.log 2>&1; then
  echo "the fuzz build failed:"; tail -n 60 build/fuzz-build.log; exit 1
fi
phase_done "fuzz build"

# Each fuzz target runs briefly, several at once, seeded from its corpus
# folder tests/fuzz/corpus/<name>/, which every target has; a crash fails
# the run and shows its report. The fuzzing takes about 20 seconds
# whatever the count of processors and targets, each target at least 2
# seconds (Q9_FUZZ_SECONDS sets a target's time instead).
targets=$(find build/fuzz/tests/fuzz -maxdepth 1 -type f -executable -name 'fuzz_*' | sort)
count=$(echo "$targets" | grep -c .) || { echo "no fuzz target was built"; exit 1; }
seconds=${Q9_FUZZ_SECONDS:-$(( 20 * jobs / count > 2 ? 20 * jobs / count : 2 ))}
fuzz_one() {
  local target=$1 seconds=$2 name corpus
  name=$(basename "$target")
  corpus=tests/fuzz/corpus/${name#fuzz_}
  if [ -z "$(ls -A "$corpus" 2>/dev/null)" ]; then
    echo "fuzz target $name has no seed input in $corpus"; return 1
  fi
  mkdir -p build/fuzz/corpus-"$name"
  if "$target" -max_total_time="$seconds" -rss_limit_mb=2048 \
       build/fuzz/corpus-"$name" "$corpus" > build/fuzz/"$name".log 2>&1; then
    echo "fuzzed $name: $(tail -n 1 build/fuzz/"$name".log)"
  else
    echo "fuzz target $name failed:"; tail -n 60 build/fuzz/"$name".log; return 1
  fi
}
export -f fuzz_one
echo "$targets" | xargs -r -P "$jobs" -I{} bash -c 'fuzz_one "$1" "$2"' _ {} "$seconds"
phase_done "fuzzing ($count targets, $seconds s each)"
echo "all tests passed"
