#!/usr/bin/env bash
# The side-by-side diff page of two 10,000-line revisions with 1,000
# changed lines (bench/diffpage_fixture.py, served by the test server's
# model depot) from q9web, side by side with its floor (bench/page_floor.cpp:
# one server connection running the same "diff2" and "print", then the
# same bytes as q9web's page), at concurrency 1 and 8. Every timed answer
# must be the page q9web gave first (its ports and cache tokens masked),
# or the run fails.
#   bench/run_diffpage_bench.sh [BUILD_DIR] [REQUESTS]     (default build/bench, 50)
# The build dir is made with:
#   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQ9_BENCH=ON -DQ9_TESTS=OFF
#   cmake --build build/bench -j 4 --target q9web page_bench page_floor
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
count=${2:-50}
# The whole file side by side: a page content limit (state "pc", KB) that
# holds it.
file='//depot/big.c'
target="/@md=d&pc=65536&cdf=$file@$file?ac=19&rev1=1&rev2=2"
commands=(diff2 "$file#1" "$file#2" ";" print -q "$file#1")

. bench/bench_lib.sh

python3 bench/diffpage_fixture.py 10000 1000 > "$work/fixture.txt"
start_server "$work/server.port" errors_to "$work/server.log" \
  python3 tests/server/q9testserver.py --model "$work/fixture.txt"
server=127.0.0.1:$started_port
start_web "$server" -u alice -c alice-ws

"$build/bench/page_bench" "$webport" "$target" --save "$work/page"
grep -q '<b>1000</b> Total Diffs:' "$work/page" || { echo "the page does not show 1000 changes" >&2; exit 1; }
rows=$(grep -c '^<td class="[nb]">&nbsp;[0-9]*&nbsp;</td>$' "$work/page" || true)
[ "$rows" -eq 20000 ] || { echo "the page has $rows numbered halves, not 20000" >&2; exit 1; }
start_server "$work/floor.port" \
  "$build/bench/page_floor" --kind diff -u alice -c alice-ws "$server" "$work/page" "${commands[@]}"
floorport=$started_port

echo "page $target ($(wc -c < "$work/page") bytes, the floor writes the same)"
page_copy=$work/page
page_ports=("$webport" "${server#*:}")
side_by_side "$target" "diff page"
