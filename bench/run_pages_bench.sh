#!/usr/bin/env bash
# Every page kind of the browser walk, q9web beside its floor, measured by
# instructions and timed.
#
# The model depot of bench/pages_depot.py serves each page once through a
# recorder (bench/record_replies.py); from then on bench/replay_server.cpp
# replays the recorded answers from memory, to q9web and to the floor
# (bench/page_floor.cpp: the same commands on one server connection, every
# reply field the page shows escaped once for each place it stands in,
# the same bytes written back, no request parsed and no HTML built). For each
# page it prints instructions per request of both (callgrind, one request,
# start-up left out: q9web's q9wThreadStart::Run, the floor's
# FloorRequest), their ratio, and pages per second of both at concurrency
# 1 and 8 with their ratios, as one row of a Markdown table. The timed
# requests go in ROUNDS rounds (default 5) that take turns between q9web
# and the floor.
#
#   bench/run_pages_bench.sh [BUILD_DIR] [REQUESTS] [PAGE_PATTERN]
#       (default build/bench, at most 200 timed requests a page and
#        concurrency, every page; PAGE_PATTERN is a grep -E pattern of
#        page names)
# The build dir is made with:
#   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQ9_BENCH=ON -DQ9_TESTS=OFF
#   cmake --build build/bench -j 4 --target q9web page_bench page_floor replay_server
# KEEP_PAGES=DIR keeps each page's files there (the recorded and replayed
# page, q9web -i's answer, its callgrind profile, the server's recorded
# answers and the commands). Needs valgrind. As root, q9web runs as
# nobody, so the build directory must be readable by nobody.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
requests=${2:-200}
only=${3:-.}

. bench/bench_lib.sh
[ -n "${KEEP_WORK:-}" ] && echo "work folder: $work (kept)" && rm() { :; }
chmod 755 "$work"
mkdir -m 777 "$work/cg"  # callgrind writes as the user q9web runs as

# name | fixture | target | a text the page must hold | the page's kind
# (what it shows of the replies: bench_lib.sh's floor_shows) [| "form":
# the page is a form, which answers a Referer of this origin only]
pages=(
  "folder, 10 files|big|/@md=d@//depot/f10/?ac=83|file0009.c</a>|folder"
  "folder, 100 files|big|/@md=d@//depot/f100/?ac=83|file0099.c</a>|folder"
  "folder, 1,000 files|big|/@md=d@//depot/f1000/?ac=83|file0999.c</a>|folder"
  "print, 1,000 lines|big|/@md=d@//depot/text/lines1000.txt?ac=18|v999 = compute|print"
  "print, 10,000 lines|big|/@md=d@//depot/text/lines10000.txt?ac=18|v9999 = compute|print"
  "history, 10 revisions|big|/@md=d&cd=//depot/hist/&cdf=//depot/hist/h10.c@//depot/hist/h10.c?ac=22|Revision 10 of the|history"
  "history, 100 revisions|big|/@md=d&cd=//depot/hist/&cdf=//depot/hist/h100.c@//depot/hist/h100.c?ac=22|Revision 100 of the|history"
  "history, 1,000 revisions|big|/@md=d&cd=//depot/hist/&cdf=//depot/hist/h1000.c@//depot/hist/h1000.c?ac=22|Revision 1000 of the|history"
  "annotate, 100 revisions|big|/@md=d&cd=//depot/hist/&cdf=//depot/hist/a100.c@//depot/hist/a100.c?ac=193|added in revision 100|annotate"
  "diff, 1,000 lines|big|/@md=d&pc=65536&cdf=//depot/diff/d1000.c@//depot/diff/d1000.c?ac=19&rev1=1&rev2=2|<b>100</b> Total Diffs:|diff"
  "diff, 10,000 lines|big|/@md=d&pc=65536&cdf=//depot/diff/d10000.c@//depot/diff/d10000.c?ac=19&rev1=1&rev2=2|<b>1000</b> Total Diffs:|diff"
  "diff, 100,000 lines|big|/@md=d&pc=65536&cdf=//depot/diff/d100000.c@//depot/diff/d100000.c?ac=19&rev1=1&rev2=2|<b>100</b> Total Diffs:|diff"
  "client list, 10|small|/@md=d@//depot/?ac=80|ws0010|clients"
  "client list, 1,000|big|/@md=d@//depot/?ac=80|ws0999|clients"
  "submitted list, 10|big|/@md=d@//depot/?ac=43&mx=10|Revision 1000 of the|changes"
  "submitted list, 1,000|big|/@md=d@//depot/?ac=43&mx=1000|Revision 10 of the|changes"
  "job list, 25|big|/@md=d@//depot/?ac=107&mx=25|job000476|jobs"
  "job list, 500|big|/@md=d@//depot/?ac=107&mx=500|job000001|jobs"
  "label files, 10|big|/@md=d@/l10?ac=118|file0009.c|files"
  "label files, 1,000|big|/@md=d@/l1000?ac=118|file0999.c|files"
  "changes feed|big|/@md=d@//depot/?ac=164|Change every tenth line|changesfeed"
  "jobs feed|big|/@md=d@//depot/?ac=165&mx=25|job000|jobsfeed"
  "pending changelist|big|/@md=d@//depot/?ac=12&arg=1010|Work in progress|pending|form"
  "changelist page|big|/@md=d@/5?ac=10|file0999.c|changelist"
)

q9web_args=(-a -u bench -c bench-ws)
run_as=()
[ "$(id -u)" -eq 0 ] && run_as=(runuser -u nobody --)

# Starts q9web on a free port against the server address $1 and waits
# for its banner; sets `webport` and `web` (its process id).
start_q9web() {
  local args=("${q9web_args[@]}" -p "$1")
  [ "$(id -u)" -eq 0 ] && args+=(-U nobody)
  webport=$(free_port)
  # A file of an earlier page must not be read as this one's.
  rm -f "$work/web.out"
  "$build/q9web" "${args[@]}" -w "$webport" > "$work/web.out" 2>&1 &
  web=$!
  pids+=($web)
  for _ in $(seq 1 600); do grep -qs "Version: Q9Web/" "$work/web.out" && break; sleep 0.05; done
}

# The model depots and their recorders, and a q9web on each recorder.
declare -A web_of
for fixture in big small; do
  flag=(); [ $fixture = small ] && flag=(--small)
  python3 bench/pages_depot.py "${flag[@]}" > "$work/$fixture.txt"
  python3 tests/server/q9testserver.py --model "$work/$fixture.txt" > "$work/$fixture.port" \
    2> "$work/$fixture.log" &
  pids+=($!)
  model=$(first_line "$work/$fixture.port" $!)
  mkdir "$work/rec-$fixture"
  python3 bench/record_replies.py "$model" "$work/rec-$fixture" > "$work/rec-$fixture.port" &
  pids+=($!)
  start_q9web "127.0.0.1:$(first_line "$work/rec-$fixture.port" $!)"
  web_of[$fixture]=$webport
done

# Waits until the recorder has $2 finished connections in $1.
wait_connections() {
  for _ in $(seq 1 2400); do
    [ "$(ls "$1" | grep -c '\.done$')" -ge "$2" ] && return
    sleep 0.05
  done
  echo "the recorder in $1 saw no end of connection $2" >&2
  exit 1
}

# Instructions of one callgrind run: its "totals" line.
instructions() { sed -n 's/^totals: \([0-9]*\).*/\1/p' "$1"; }
millions() { python3 -c "print('%.2f' % ($1 / 1e6))"; }
ratio() { python3 -c "print('%.2f' % ($1 / $2) if $2 else '-')"; }
# The instructions' ratio with three places, so that a figure just under a
# round one does not show as that one.
ratio3() { python3 -c "print('%.3f' % ($1 / $2) if $2 else '-')"; }
pages_of() { "$build/bench/page_bench" "$1" "$2" "$3" "$4" "$5" | tee -a "$work/timed.txt" | pages_per_second; }
# Times q9web (port $1) and the floor (port $2) on the target $3, $4
# requests each at concurrency $5, in $rounds rounds that take turns
# (q9web first in odd rounds, the floor first in even ones), so that a
# change of the machine's load during the page weighs on both alike. Prints
# the pages a second of each over all its rounds.
rounds=${ROUNDS:-5}
timed_side_by_side() {
  local per=$(( ($4 + rounds - 1) / rounds )) r a b mine=0 floor=0
  for r in $(seq 1 "$rounds"); do
    if [ $((r % 2)) -eq 1 ]; then
      a=$(pages_of "$1" "$3" "$per" "$5" q9web); b=$(pages_of "$2" "$3" "$per" "$5" floor)
    else
      b=$(pages_of "$2" "$3" "$per" "$5" floor); a=$(pages_of "$1" "$3" "$per" "$5" q9web)
    fi
    mine+=" + $per / $a"; floor+=" + $per / $b"
  done
  python3 -c "print('%.1f %.1f' % ($rounds * $per / ($mine), $rounds * $per / ($floor)))"
}

echo "| Page | Bytes | q9web, floor (million instructions) | Floor ÷ q9web | Concurrency 1: q9web, floor (pages/s) | Ratio | Concurrency 8: q9web, floor | Ratio |"
echo "|---|---|---|---|---|---|---|---|"
for entry in "${pages[@]}"; do
  IFS='|' read -r name fixture target holds shows kind <<< "$entry"
  echo "$name" | grep -Eq -- "$only" || continue
  export PAGE_BENCH_REFERER=0
  [ "$kind" = form ] && PAGE_BENCH_REFERER=1
  # Record the page's answers.
  rec=$work/rec-$fixture
  before=$(ls "$rec" | grep -c '\.done$' || true)
  "$build/bench/page_bench" "${web_of[$fixture]}" "$target" --save "$work/recorded"
  wait_connections "$rec" $((before + 1))
  [ "$(ls "$rec" | grep -c '\.done$')" -eq $((before + 1)) ] ||
    { echo "$name: more than one server connection" >&2; exit 1; }
  conn=$rec/$((before + 1))
  python3 bench/record_replies.py --commands "$conn.client" > "$work/commands"
  rm -f "$work/replay.port" "$work/floor.port"
  "$build/bench/replay_server" "$conn.server" > "$work/replay.port" &
  replay_pid=$!
  pids+=($replay_pid)
  replay=127.0.0.1:$(first_line "$work/replay.port" $replay_pid)

  # q9web and the floor on the replay.
  start_q9web "$replay"
  webport_page=$webport
  "$build/bench/page_bench" "$webport_page" "$target" --save "$work/page"
  [ -n "${KEEP_PAGES:-}" ] && cp "$work/recorded" "$KEEP_PAGES/$name.recorded" &&
    cp "$work/page" "$KEEP_PAGES/$name.page" && cp "$conn.server" "$KEEP_PAGES/$name.server" &&
    cp "$work/commands" "$KEEP_PAGES/$name.commands"
  grep -qF -- "$holds" "$work/page" || { echo "$name: the page does not hold $holds" >&2; exit 1; }
  # The server's address may show on the page; nothing else differs.
  [ $(( $(wc -c < "$work/page") - $(wc -c < "$work/recorded") )) -le 8 ] ||
    echo "$name: the replayed page has $(wc -c < "$work/page") bytes, the recorded one $(wc -c < "$work/recorded")" >&2
  start_floor "$replay" "$work/page" "$shows"

  # One request each under callgrind.
  printf "GET %s HTTP/1.0\r\nHost: 127.0.0.1:%s\r\n" "$target" "$webport_page" > "$work/request"
  [ "$kind" = form ] && printf "Referer: http://127.0.0.1:%s/\r\n" "$webport_page" >> "$work/request"
  printf "\r\n" >> "$work/request"
  # With -i the connection is standard input and output: a loopback
  # connection, as a local browser's.
  python3 bench/loopback_request.py "$work/request" "$work/answer" \
    "${run_as[@]}" valgrind -q --tool=callgrind --demangle=no \
    --toggle-collect='_ZN14q9wThreadStart3RunEv' --callgrind-out-file="$work/cg/q9web" \
    "$build/q9web" "${q9web_args[@]}" -p "$replay" -i
  shown=$(wc -c < "$work/answer")
  [ $((shown - $(wc -c < "$work/page"))) -le 64 ] && [ $(($(wc -c < "$work/page") - shown)) -le 64 ] ||
    echo "$name: q9web -i wrote $shown bytes" >&2
  [ -n "${KEEP_PAGES:-}" ] && cp "$work/answer" "$KEEP_PAGES/$name.i" && cp "$work/cg/q9web" "$KEEP_PAGES/$name.cg"
  read -r -a words <<< "$floor_commands"
  valgrind -q --tool=callgrind --demangle=no --toggle-collect='_Z12FloorRequest*' \
    --callgrind-out-file="$work/cg.floor" \
    "$build/bench/page_floor" --once --show "$floor_show" "$replay" "$work/page" "${words[@]}" < "$work/request" > /dev/null
  [ -n "${KEEP_PAGES:-}" ] && cp "$work/cg.floor" "$KEEP_PAGES/$name.floor.cg"
  mine=$(instructions "$work/cg/q9web")
  floor=$(instructions "$work/cg.floor")

  # Timed: as many requests as take about two seconds of q9web's work,
  # at least 10.
  count=$(python3 -c "print(max(10, min($requests, int(6e9 / $mine))))")
  row="| $name | $(wc -c < "$work/page") | $(millions "$mine"), $(millions "$floor") | $(ratio3 "$floor" "$mine") |"
  for c in 1 8; do
    read -r a b <<< "$(timed_side_by_side "$webport_page" "$floorport" "$target" "$count" "$c")"
    row+=" $a, $b | $(ratio "$a" "$b") |"
  done
  echo "$row"
  echo "$name: $(tr '\n' ' ' < "$work/commands")" >> "$work/commands.txt"

  # The page's processes end here.
  for p in "$replay_pid" "$web" "${pids[-1]}"; do kill "$p" 2>/dev/null || true; done
  for p in "$replay_pid" "$web" "${pids[-1]}"; do wait "$p" 2>/dev/null || true; done
done
echo
echo "Commands of each page (the floor runs them too):"
cat "$work/commands.txt"
