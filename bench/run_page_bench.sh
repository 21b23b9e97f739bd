#!/usr/bin/env bash
# Pages of q9web side by side with their floors (bench/page_floor.cpp:
# fork per connection, one server connection, the same commands, the same
# bytes), at concurrency 1 and 8: the folder page of a folder of 1,000 files
# and of one of 10 files, and the print page of a file of 10,000 lines.
#
# The version-control server is the fast stand-in of bench/page_server.cpp,
# which answers from memory, so the figures show what q9web itself costs.
# With --test-server the 1,000-file folder (bench/folder_scenario.py) is
# served by the project's Python test server instead. Every timed answer
# must be the page q9web gave first (its ports and cache tokens masked):
# a request that fails, or an answer that is not the page, fails the run
# with the page's name.
#
#   bench/run_page_bench.sh [--test-server] [BUILD_DIR] [REQUESTS]
#                                              (default build/bench, 500)
# The build dir is made with:
#   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQ9_BENCH=ON -DQ9_TESTS=OFF
#   cmake --build build/bench -j 4 --target q9web page_bench page_floor page_server
set -euo pipefail
cd "$(dirname "$0")/.."
testserver=0
if [ "${1:-}" = "--test-server" ]; then
  testserver=1
  shift
fi
build=${1:-build/bench}
count=${2:-500}

. bench/bench_lib.sh

if [ $testserver = 1 ]; then
  python3 bench/folder_scenario.py 1000 > "$work/scenario.txt"
  start_server "$work/server.port" errors_to "$work/server.log" \
    python3 tests/server/q9testserver.py "$work/scenario.txt"
  names=("1000 files")
  kinds=(folder)
  targets=("/@md=d@//depot/big/?ac=83")
else
  start_server "$work/server.port" "$build/bench/page_server" --log "$work/commands"
  names=("1000 files" "10 files" "print of 10000 lines")
  kinds=(folder folder print)
  targets=("/@md=d@//depot/f1000/?ac=83" "/@md=d@//depot/f10/?ac=83"
           "/@md=d@//depot/text/lines10000.txt?ac=18")
fi
# What each page must show, and how often.
patterns=('file[0-9]*\.c</a>' 'file[0-9]*\.c</a>' 'compute(')
counts=(1000 10 10000)
server=127.0.0.1:$started_port

start_web "$server"

# One page each: its bytes for the floor, its row count checked, and the
# commands q9web ran for it (the stand-in's log), which the floor runs too.
floorports=()
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  : > "$work/commands"
  "$build/bench/page_bench" "$webport" "$target" --save "$work/page$i"
  shown=$(grep -o "${patterns[$i]}" "$work/page$i" | wc -l)
  [ "$shown" -eq "${counts[$i]}" ] ||
    { echo "$target shows ${patterns[$i]} $shown times, not ${counts[$i]}" >&2; exit 1; }
  commands=()
  if [ $testserver = 1 ]; then
    commands=(counter change ";" info ";" dirs '//depot/big/*' ";" fstat -W '//depot/big/*/...' ";"
              fstat '//depot/big/*')
  else
    while read -r -a words; do
      [ ${#commands[@]} -gt 0 ] && commands+=(";")
      commands+=("${words[@]}")
    done < "$work/commands"
  fi
  start_server "$work/floor$i.port" \
    "$build/bench/page_floor" --kind "${kinds[$i]}" "$server" "$work/page$i" "${commands[@]}"
  floorports+=("$started_port")
  echo "${names[$i]}: $target, $(wc -c < "$work/page$i") bytes; commands: ${commands[*]}"
done

page_ports=("$webport" "${server#*:}")
for i in "${!targets[@]}"; do
  page_copy=$work/page$i
  floorport=${floorports[$i]}
  side_by_side "${targets[$i]}" "${names[$i]}"
done
