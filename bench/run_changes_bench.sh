#!/usr/bin/env bash
# The submitted-changelist list of 1,000 changelists (action 43 with
# mx=1000) side by side with its floor (bench/page_floor.cpp: fork per
# connection, one server connection, the same commands, the same bytes), at
# concurrency 1 and 8, against the fast stand-in server of
# bench/page_server.cpp.
#
#   bench/run_changes_bench.sh [BUILD_DIR] [REQUESTS]   (default build/bench, 200)
# The build dir is made with:
#   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQ9_BENCH=ON -DQ9_TESTS=OFF
#   cmake --build build/bench -j 4 --target q9web page_bench page_floor page_server
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
count=${2:-200}

. bench/bench_lib.sh

"$build/bench/page_server" --log "$work/commands" > "$work/server.port" &
pids+=($!)
server=127.0.0.1:$(first_line "$work/server.port" "${pids[-1]}")
start_web "$server"

target="/@md=d@//depot/c1000/?ac=43&mx=1000"
# One page: its bytes for the floor, its rows checked, and the commands
# q9web ran for it (the stand-in's log), which the floor runs too.
: > "$work/commands"
"$build/bench/page_bench" "$webport" "$target" --save "$work/page"
rows=$(grep -o '?ac=10">[0-9]*</a>' "$work/page" | wc -l)
[ "$rows" -eq 1000 ] || { echo "$target shows $rows changelists, not 1000" >&2; exit 1; }
commands=()
while read -r -a words; do
  [ ${#commands[@]} -gt 0 ] && commands+=(";")
  commands+=("${words[@]}")
done < "$work/commands"
"$build/bench/page_floor" "$server" "$work/page" "${commands[@]}" > "$work/floor.port" &
pids+=($!)
floorport=$(first_line "$work/floor.port" $!)
echo "1000 changelists: $target, $(wc -c < "$work/page") bytes; commands: ${commands[*]}"

pages_per_second() { sed -n 's/.* \([0-9.]*\) pages\/s.*/\1/p'; }

echo "$count requests each"
for c in 1 8; do
  mine=$("$build/bench/page_bench" "$webport" "$target" "$count" "$c" q9web)
  floor=$("$build/bench/page_bench" "$floorport" "$target" "$count" "$c" floor)
  echo "$mine"
  echo "$floor"
  a=$(echo "$mine" | pages_per_second)
  b=$(echo "$floor" | pages_per_second)
  echo "1000 changelists, concurrency $c: q9web at $(python3 -c "print('%.2f' % ($a / $b))") of the floor's pages/s"
done
