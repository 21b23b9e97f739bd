#!/usr/bin/env bash
# The folder page of a folder with 1,000 files (bench/folder_scenario.py)
# of q9web against the test server, side by side with its floor
# (bench/page_floor.cpp: fork per connection, one server connection, the
# same commands, the same bytes), at concurrency 1 and 8.
#   bench/run_page_bench.sh [BUILD_DIR] [REQUESTS]     (default build/bench, 500)
# The build dir is made with:
#   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQ9_BENCH=ON -DQ9_TESTS=OFF
#   cmake --build build/bench -j 4 --target q9web page_bench page_floor
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
count=${2:-500}
target='/@md=d@//depot/big/?ac=83'
# What q9web runs for that page, in its order.
commands=(counter change ";" info ";" dirs '//depot/big/*' ";" fstat '//depot/big/*')

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Waits until the file has a first line (or the process is gone).
first_line() {
  local file=$1 pid=$2
  for _ in $(seq 1 600); do
    [ -s "$file" ] && { head -n 1 "$file"; return; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "no start-up line in $file" >&2
  exit 1
}

python3 bench/folder_scenario.py 1000 > "$work/scenario.txt"
python3 tests/server/q9testserver.py "$work/scenario.txt" > "$work/server.port" 2> "$work/server.log" &
pids+=($!)
server=127.0.0.1:$(first_line "$work/server.port" $!)

webport=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
args=(-a -p "$server" -w "$webport")
[ "$(id -u)" -eq 0 ] && args+=(-U nobody)
"$build/q9web" "${args[@]}" > "$work/web.out" 2>&1 &
pids+=($!)
for _ in $(seq 1 600); do grep -q "Version: Q9Web/" "$work/web.out" && break; sleep 0.05; done

"$build/bench/page_bench" "$webport" "$target" --save "$work/page"
rows=$(grep -o 'file[0-9]*\.c</a>' "$work/page" | wc -l)
[ "$rows" -eq 1000 ] || { echo "the page lists $rows files, not 1000" >&2; exit 1; }
"$build/bench/page_floor" "$server" "$work/page" "${commands[@]}" > "$work/floor.port" &
pids+=($!)
floorport=$(first_line "$work/floor.port" $!)

echo "page $target ($(wc -c < "$work/page") bytes), $count requests each"
for c in 1 8; do
  "$build/bench/page_bench" "$webport" "$target" "$count" "$c" q9web
  "$build/bench/page_bench" "$floorport" "$target" "$count" "$c" floor
done
