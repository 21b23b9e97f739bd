#!/usr/bin/env bash
# Runs the diff engine and its floor side by side on generated files.
#   bench/run_diff_bench.sh [BUILD_DIR]     (default build/bench)
# The build dir is made with:
#   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQ9_BENCH=ON -DQ9_TESTS=OFF
#   cmake --build build/bench -j 4 --target diff_bench diff_floor
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import random, sys
work = sys.argv[1]
random.seed(20)
def put(name, lines):
    with open(f"{work}/{name}", "w") as f:
        f.writelines(lines)
# 100,000 lines that all differ.
put("all-a", [f"first file line {i}\n" for i in range(100000)])
put("all-b", [f"second file line {i}\n" for i in range(100000)])
# About 10 MB with a few changes spread through it.
words = "the quick brown fox jumps over a lazy dog while seven wizards quietly hex".split()
base = [" ".join(random.choice(words) for _ in range(7)) + f" {i}\n" for i in range(250000)]
changed = list(base)
for k in range(10):
    i = random.randrange(len(changed))
    if k % 3 == 0:
        changed.insert(i, "an inserted line\n")
    elif k % 3 == 1:
        del changed[i]
    else:
        changed[i] = "a changed line\n"
put("few-a", base)
put("few-b", changed)
PY

printf '%-34s %-34s %s\n' case engine floor
for c in "all differ, 100,000 lines:all-a:all-b" "10 MB, a few changes:few-a:few-b"; do
  IFS=: read -r name a b <<<"$c"
  engine=$("$build/bench/diff_bench" "$work/$a" "$work/$b" u)
  floor=$("$build/bench/diff_floor" "$work/$a" "$work/$b")
  printf '%-34s %-34s %s\n' "$name" "$engine" "$floor"
done
