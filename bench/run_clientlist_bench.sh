#!/usr/bin/env bash
# The client list page (action 80) of 1,000 clients from q9web, side by
# side with its floor (bench/page_floor.cpp: fork per connection, one
# server connection running the commands q9web ran, the same bytes written
# back), at concurrency 1 and 8. The version-control server is the fast
# stand-in of bench/page_server.cpp, which answers "clients" from memory,
# so the figures show what q9web itself costs. Every timed answer must be
# the page q9web gave first (its ports and cache tokens masked), or the
# run fails.
#
#   bench/run_clientlist_bench.sh [BUILD_DIR] [REQUESTS]   (default build/bench, 500)
# The build dir is made with:
#   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQ9_BENCH=ON -DQ9_TESTS=OFF
#   cmake --build build/bench -j 4 --target q9web page_bench page_floor page_server
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
count=${2:-500}
target="/@md=d@//depot/?ac=80"

. bench/bench_lib.sh

start_server "$work/server.port" "$build/bench/page_server" --log "$work/commands"
server=127.0.0.1:$started_port

start_web "$server"

# One page: its bytes for the floor, its rows checked, and the commands
# q9web ran for it (the stand-in's log), which the floor runs too.
: > "$work/commands"
"$build/bench/page_bench" "$webport" "$target" --save "$work/page"
rows=$(grep -c '<tr valign="top" class="list_row' "$work/page" || true)
[ "$rows" -eq 1000 ] || { echo "$target shows $rows client rows, not 1000" >&2; exit 1; }
start_floor "$server" "$work/page" clients
echo "client list of 1000 clients: $target, $(wc -c < "$work/page") bytes; commands: $floor_commands"

page_copy=$work/page
page_ports=("$webport" "${server#*:}")
side_by_side "$target" "client list"
