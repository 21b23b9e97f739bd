#!/usr/bin/env bash
# The submitted-changelist list of 1,000 changelists (action 43 with
# mx=1000) side by side with its floor (bench/page_floor.cpp: fork per
# connection, one server connection, the same commands, the same bytes), at
# concurrency 1 and 8, against the fast stand-in server of
# bench/page_server.cpp. Every timed answer must be the page q9web gave
# first (its ports and cache tokens masked), or the run fails.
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

start_server "$work/server.port" "$build/bench/page_server" --log "$work/commands"
server=127.0.0.1:$started_port
start_web "$server"

target="/@md=d@//depot/c1000/?ac=43&mx=1000"
# One page: its bytes for the floor, its rows checked, and the commands
# q9web ran for it (the stand-in's log), which the floor runs too.
: > "$work/commands"
"$build/bench/page_bench" "$webport" "$target" --save "$work/page"
rows=$(grep -o '?ac=10">[0-9]*</a>' "$work/page" | wc -l)
[ "$rows" -eq 1000 ] || { echo "$target shows $rows changelists, not 1000" >&2; exit 1; }
start_floor "$server" "$work/page" changes
echo "1000 changelists: $target, $(wc -c < "$work/page") bytes; commands: $floor_commands"

page_copy=$work/page
page_ports=("$webport" "${server#*:}")
side_by_side "$target" "1000 changelists"
