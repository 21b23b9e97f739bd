#!/usr/bin/env bash
# Every page kind of the browser walk, q9web beside its floor: each page
# checked byte for byte against its stored copy, then measured by
# instructions and allocations and timed.
#
# The version-control server's answers to each page are stored in
# bench/pages/ (SLUG.server.xz, with the commands q9web ran in
# SLUG.commands), recorded once from the model depot of
# bench/pages_depot.py through bench/record_replies.py;
# bench/replay_server.cpp replays them from memory, to q9web and to the
# floor (bench/page_floor.cpp: the same commands on one server
# connection as the same user and client, the page's work on the replies
# in the leanest plain way, the same bytes written back). For each page
# the bench fails
# - when the page differs from its stored copy (bench/pages/SLUG.html.xz),
#   only what changes from run to run masked (the ports, the cache tokens;
#   bench/page_check.py), or does not hold the text its entry names;
# - when it shows another number of rows than its entry says, or is cut by
#   the page-content limit (it says so) without its entry's row count
#   saying so ("504 of 1000"), or says so with nothing cut;
# - when a value the floor escaped is not on the page after the one before
#   it, the floor handled other rows than the page shows, made another
#   number of cache tokens than the page holds, or sent the server other
#   commands or another user or client than q9web.
# Then it prints, as one row of a Markdown table: the page's bytes, the
# instructions of one request of q9web and of the floor (callgrind,
# start-up left out: q9web's q9wThreadStart::Run, the floor's
# FloorRequest) and their ratio, q9web's allocations in that request
# (calls of malloc and its kin), and pages a second of both at concurrency
# 1 and 8 with their ratios, timed in ROUNDS rounds (default 5) that take
# turns between q9web and the floor. Every timed answer, q9web's and the
# floor's, must be the stored copy too (masked as above), and so must the
# answer of each one under callgrind: a request that fails, or an answer
# that is not the page, fails the bench with the page's name.
#
#   bench/run_pages_bench.sh [BUILD_DIR] [REQUESTS] [PAGE_PATTERN]
#       (default build/bench, at most 200 timed requests a page and
#        concurrency, every page; PAGE_PATTERN is a grep -E pattern of
#        page names; REQUESTS 0 times nothing: the timed columns show "-")
#   bench/run_pages_bench.sh --record [BUILD_DIR] [PAGE_PATTERN]
#       records the stored answers and copies of the pages anew (from the
#       model depot; after a change of what q9web asks or shows), then
#       checks them as a run does, without timing.
# The build dir is made with:
#   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQ9_BENCH=ON -DQ9_TESTS=OFF
#   cmake --build build/bench -j 4 --target q9web page_bench page_floor replay_server
# CHECK_ONLY=1 checks the pages and measures nothing. KEEP_PAGES=DIR keeps
# each page's files there (the page, q9web -i's
# answer, the callgrind profiles, the floor's pieces and the commands);
# KEEP_WORK=1 keeps the whole work folder.
# Needs valgrind. As root, q9web runs as nobody, so the build directory
# must be readable by nobody.
set -euo pipefail
cd "$(dirname "$0")/.."
record=0
if [ "${1:-}" = "--record" ]; then
  record=1
  shift
fi
build=${1:-build/bench}
if [ $record = 1 ]; then
  requests=0
  only=${2:-.}
else
  requests=${2:-200}
  only=${3:-.}
fi
stored=bench/pages
# The pages' dates are local times.
export TZ=UTC LC_ALL=C

. bench/bench_lib.sh
chmod 755 "$work"
mkdir -m 777 "$work/cg"  # callgrind writes as the user q9web runs as

# name | stored name | fixture | target | a text the page must hold | the
# page's kind (the floor's --kind) | the rows it shows ("N", or "N of M"
# when the page-content limit cuts it) [| "form": the page is a form,
# which answers a Referer of this origin only]
pages=(
  "folder, 10 files|folder-10|big|/@md=d@//depot/f10/?ac=83|file0009.c</a>|folder|11"
  "folder, 100 files|folder-100|big|/@md=d@//depot/f100/?ac=83|file0099.c</a>|folder|101"
  "folder, 1,000 files|folder-1000|big|/@md=d@//depot/f1000/?ac=83|file0999.c</a>|folder|1001"
  "folder, 1,188 of 10,000 files|folder-10000|huge|/@md=d@//depot/f10000/?ac=83|file1186.c</a>|folder|1188 of 10001"
  "print, 1,000 lines|print-1000|big|/@md=d@//depot/text/lines1000.txt?ac=18|v999 = compute|print|1000"
  "print, 10,000 lines|print-10000|big|/@md=d@//depot/text/lines10000.txt?ac=18|v9999 = compute|print|10000"
  "history, 10 revisions|history-10|big|/@md=d&cd=//depot/hist/&cdf=//depot/hist/h10.c@//depot/hist/h10.c?ac=22|Revision 10 of the|history|10"
  "history, 100 revisions|history-100|big|/@md=d&cd=//depot/hist/&cdf=//depot/hist/h100.c@//depot/hist/h100.c?ac=22|Revision 100 of the|history|100"
  "history, 504 of 1,000 revisions|history-1000|big|/@md=d&cd=//depot/hist/&cdf=//depot/hist/h1000.c@//depot/hist/h1000.c?ac=22|Revision 1000 of the|history|504 of 1000"
  "history, 498 of 10,000 revisions|history-10000|huge|/@md=d&cd=//depot/hist/&cdf=//depot/hist/h10000.c@//depot/hist/h10000.c?ac=22|Revision 10000 of the|history|498 of 10000"
  "annotate, 100 revisions|annotate-100|big|/@md=d&cd=//depot/hist/&cdf=//depot/hist/a100.c@//depot/hist/a100.c?ac=193|added in revision 100|annotate|100"
  "diff, 1,000 lines|diff-1000|big|/@md=d&pc=65536&cdf=//depot/diff/d1000.c@//depot/diff/d1000.c?ac=19&rev1=1&rev2=2|<b>100</b> Total Diffs:|diff|1000"
  "diff, 10,000 lines|diff-10000|big|/@md=d&pc=65536&cdf=//depot/diff/d10000.c@//depot/diff/d10000.c?ac=19&rev1=1&rev2=2|<b>1000</b> Total Diffs:|diff|10000"
  "diff, 100,000 lines|diff-100000|big|/@md=d&pc=65536&cdf=//depot/diff/d100000.c@//depot/diff/d100000.c?ac=19&rev1=1&rev2=2|<b>100</b> Total Diffs:|diff|100000"
  "client list, 11|clients-11|small|/@md=d@//depot/?ac=80|ws0010|clients|11"
  "client list, 1,000|clients-1000|big|/@md=d@//depot/?ac=80|ws0999|clients|1000"
  "submitted list, 10|changes-10|big|/@md=d@//depot/?ac=43&mx=10|Revision 1000 of the|changes|10"
  "submitted list, 1,000|changes-1000|big|/@md=d@//depot/?ac=43&mx=1000|Revision 10 of the|changes|1000"
  "job list, 25|jobs-25|big|/@md=d@//depot/?ac=107&mx=25|job000476|jobs|25"
  "job list, 500|jobs-500|big|/@md=d@//depot/?ac=107&mx=500|job000001|jobs|500"
  "label files, 10|labelfiles-10|big|/@md=d@/l10?ac=118|file0009.c|files|10"
  "label files, 1,000|labelfiles-1000|big|/@md=d@/l1000?ac=118|file0999.c|files|1000"
  "changes feed, 125|changesfeed-125|big|/@md=d@//depot/?ac=164|Change every tenth line|changesfeed|125"
  "jobs feed, 25|jobsfeed-25|big|/@md=d@//depot/?ac=165&mx=25|job000|jobsfeed|25"
  "pending changelist, 43 files|pending-43|big|/@md=d@//depot/?ac=12&arg=1010|Work in progress|pending|43|form"
  "changelist page, 1,001 files|changelist-1001|big|/@md=d@/5?ac=10|file0999.c|changelist|1001"
)

# What a row of each kind of page is on the page (a grep -E pattern of
# page_check.py rows).
declare -A row_patterns=(
  [folder]="id='id_d?[0-9]+'>"
  [print]='</a>'$'\n''<a name="[0-9]+" title="ln:'
  [history]='title="Open revision in browser"'
  [annotate]='onmouseover="showPopup\('
  [diff]='<tr>'$'\n''<td valign="top"'
  [clients]="title='Menu' id='id_m[0-9]+'"
  [changes]="title='Menu' id='id_m[0-9]+'"
  [jobs]="title='Menu' id='id_m[0-9]+'"
  [files]='\?ac=22">&#x2F;&#x2F;'
  [changelist]='\?ac=22">&#x2F;&#x2F;'
  [pending]='name="Files" value='
  [changesfeed]='<item>'
  [jobsfeed]='<item>'
)

identity=(-u bench -c bench-ws)
q9web_args=(-a "${identity[@]}")
run_as=()
[ "$(id -u)" -eq 0 ] && run_as=(runuser -u nobody --)

# Starts q9web as the bench's user and client against the server address
# $1; sets `webport` and `web` (its process id).
start_q9web() { start_web "$1" "${identity[@]}"; }

# Waits until the recorder has $2 finished connections in $1.
wait_connections() {
  for _ in $(seq 1 2400); do
    [ "$(ls "$1" | grep -c '\.done$')" -ge "$2" ] && return
    sleep 0.05
  done
  echo "the recorder in $1 saw no end of connection $2" >&2
  exit 1
}

# Starts the replay of the stored answers $1 (a file); sets `replay` (its
# address) and `replay_pid`.
start_replay() {
  start_server "$work/replay.port" "$build/bench/replay_server" "$1"
  replay=127.0.0.1:$started_port
  replay_pid=$started_pid
}

# Starts a recorder (bench/record_replies.py) of the connections to the
# port $1 into the folder $2 (made anew); sets `recorder` (its address)
# and `recorder_pid`.
start_recorder() {
  rm -rf "$2"
  mkdir "$2"
  start_server "$2.port" python3 bench/record_replies.py "$1" "$2"
  recorder=127.0.0.1:$started_port
  recorder_pid=$started_pid
}

# --record: the model depots and their recorders, a q9web on each
# recorder, and each page's answers and copy stored anew.
if [ $record = 1 ]; then
  declare -A web_of
  # The fixtures of the pages recorded, each loaded once.
  fixtures=()
  for entry in "${pages[@]}"; do
    IFS='|' read -r name slug fixture _ <<< "$entry"
    echo "$name" | grep -Eq -- "$only" || continue
    [[ " ${fixtures[*]} " == *" $fixture "* ]] || fixtures+=("$fixture")
  done
  name=
  for fixture in "${fixtures[@]}"; do
    flag=(); [ $fixture != big ] && flag=(--$fixture)
    python3 bench/pages_depot.py "${flag[@]}" > "$work/$fixture.txt"
    start_server "$work/$fixture.port" errors_to "$work/$fixture.log" \
      python3 tests/server/q9testserver.py --model "$work/$fixture.txt"
    start_recorder "$started_port" "$work/rec-$fixture"
    start_q9web "$recorder"
    web_of[$fixture]=$webport
  done
  for entry in "${pages[@]}"; do
    IFS='|' read -r name slug fixture target holds kind rows form <<< "$entry"
    echo "$name" | grep -Eq -- "$only" || continue
    export PAGE_BENCH_REFERER=0
    [ "$form" = form ] && PAGE_BENCH_REFERER=1
    rec=$work/rec-$fixture
    before=$(ls "$rec" | grep -c '\.done$' || true)
    "$build/bench/page_bench" "${web_of[$fixture]}" "$target" --save "$work/recorded" ||
      fail "no page from q9web"
    wait_connections "$rec" $((before + 1))
    [ "$(ls "$rec" | grep -c '\.done$')" -eq $((before + 1)) ] ||
      fail "more than one server connection"
    conn=$rec/$((before + 1))
    python3 bench/record_replies.py --commands "$conn.client" > "$stored/$slug.commands"
    python3 bench/page_check.py pack "$conn.server" "$stored/$slug.server.xz"
    # The stored copy is the page q9web makes of the stored answers.
    start_replay "$conn.server"
    start_q9web "$replay"
    "$build/bench/page_bench" "$webport" "$target" --save "$work/page" || fail "no page from q9web"
    python3 bench/page_check.py pack "$work/page" "$stored/$slug.html.xz" "$webport" "${replay#*:}"
    stop "$replay_pid" "$web"
    echo "$name: stored $(wc -c < "$work/page") bytes of page"
  done
  name=
  stop "${pids[@]}"
fi

if [ $record = 0 ] && [ -z "${CHECK_ONLY:-}" ]; then
  echo "Load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo
  echo "| Page | Bytes | q9web, floor (million instructions) | Floor ÷ q9web | q9web allocations | Concurrency 1: q9web, floor (pages/s) | Ratio | Concurrency 8: q9web, floor | Ratio |"
  echo "|---|---|---|---|---|---|---|---|---|"
fi
instructions() { sed -n 's/^totals: \([0-9]*\).*/\1/p' "$1"; }
millions() { python3 -c "print('%.2f' % ($1 / 1e6))"; }
ratio() { python3 -c "print('%.2f' % ($1 / $2) if $2 else '-')"; }
# The instructions' ratio with three places, so that a figure just under a
# round one does not show as that one.
ratio3() { python3 -c "print('%.3f' % ($1 / $2) if $2 else '-')"; }
# One timed run (page_bench's words) whose line goes to
# $work/timed.txt; sets `rate` to its pages a second.
pages_of() {
  timed "$@"
  echo "$timed_line" >> "$work/timed.txt"
  rate=$(pages_per_second "$timed_line")
}
# Times q9web (port $1) and the floor (port $2) on the target $3, $4
# requests each at concurrency $5, in $rounds rounds that take turns
# (q9web first in odd rounds, the floor first in even ones), so that a
# change of the machine's load during the page weighs on both alike. Sets
# `mine_rate` and `floor_rate` to the pages a second of each over all its
# rounds.
rounds=${ROUNDS:-5}
timed_side_by_side() {
  local per=$(( ($4 + rounds - 1) / rounds )) r a b mine=0 floor=0
  for r in $(seq 1 "$rounds"); do
    if [ $((r % 2)) -eq 1 ]; then
      pages_of "$1" "$3" "$per" "$5" q9web; a=$rate
      pages_of "$2" "$3" "$per" "$5" floor; b=$rate
    else
      pages_of "$2" "$3" "$per" "$5" floor; b=$rate
      pages_of "$1" "$3" "$per" "$5" q9web; a=$rate
    fi
    mine+=" + $per / $a"; floor+=" + $per / $b"
  done
  read -r mine_rate floor_rate <<< \
    "$(python3 -c "print('%.1f %.1f' % ($rounds * $per / ($mine), $rounds * $per / ($floor)))")"
}
keep() { [ -z "${KEEP_PAGES:-}" ] || cp "$1" "$KEEP_PAGES/$slug.$2"; }

for entry in "${pages[@]}"; do
  IFS='|' read -r name slug fixture target holds kind rows form <<< "$entry"
  echo "$name" | grep -Eq -- "$only" || continue
  export PAGE_BENCH_REFERER=0
  [ "$form" = form ] && PAGE_BENCH_REFERER=1
  shown=${rows%% of *}
  cut=0
  [ "$shown" != "$rows" ] && cut=1
  [ -f "$stored/$slug.server.xz" ] || fail "no stored answers (bench/run_pages_bench.sh --record)"
  python3 bench/page_check.py unpack "$stored/$slug.server.xz" "$work/server"
  cp "$stored/$slug.commands" "$work/commands"
  start_replay "$work/server"

  # The page through a recorder of what q9web and then the floor send.
  start_recorder "${replay#*:}" "$work/sent"
  start_q9web "$recorder"
  "$build/bench/page_bench" "$webport" "$target" --save "$work/page" || fail "no page from q9web"
  keep "$work/page" page
  python3 bench/page_check.py compare "$work/page" "$stored/$slug.html.xz" "$webport" "${recorder#*:}" ||
    fail "the page is not its stored copy"
  grep -qF -- "$holds" "$work/page" || fail "the page does not hold $holds"
  page_rows=$(python3 bench/page_check.py rows "$work/page" "${row_patterns[$kind]}")
  [ "$page_rows" -eq "$shown" ] || fail "the page shows $page_rows rows, not $shown"
  if [ "$(python3 bench/page_check.py truncated "$work/page")" != $cut ]; then
    [ $cut = 1 ] && fail "its row count says $rows, but the page-content limit does not cut it"
    fail "the page-content limit cuts the page, but its row count ($rows) does not say so"
  fi
  stop "$web"

  # The floor's work, checked on the page.
  printf "GET %s HTTP/1.0\r\nHost: 127.0.0.1:%s\r\n" "$target" "$webport" > "$work/request"
  [ "$form" = form ] && printf "Referer: http://127.0.0.1:%s/\r\n" "$webport" >> "$work/request"
  printf "\r\n" >> "$work/request"
  commands=()
  while read -r -a words; do
    [ ${#commands[@]} -gt 0 ] && commands+=(";")
    commands+=("${words[@]}")
  done < "$work/commands"
  floor_args=(--kind "$kind" --rows "$shown" "${identity[@]}")
  "$build/bench/page_floor" --once --check "$work/floor.check" "${floor_args[@]}" "$recorder" \
    "$work/page" "${commands[@]}" < "$work/request" > /dev/null ||
    fail "the floor got no answers from the server"
  wait_connections "$work/sent" 2
  stop "$recorder_pid"
  python3 bench/page_check.py identity "$work/sent/1.client" > "$work/q9web.sent"
  python3 bench/page_check.py identity "$work/sent/2.client" > "$work/floor.sent"
  cmp -s "$work/q9web.sent" "$work/floor.sent" ||
    fail "the floor sends other commands, or as another user or client, than q9web:
$(diff "$work/q9web.sent" "$work/floor.sent" | head -6)"
  keep "$work/floor.check" floor.check
  read -r floor_rows floor_more floor_tokens < "$work/floor.check.rows"
  python3 bench/page_check.py pieces "$work/page" "$work/floor.check" ||
    fail "the floor's escaped values are not on the page"
  [ "$floor_rows" -eq "$shown" ] || fail "the floor handled $floor_rows rows, the page shows $shown"
  [ "$floor_more" -eq $cut ] ||
    fail "the replies hold $([ $cut = 1 ] && echo "no rows" || echo "rows") past the $shown the page shows"
  page_tokens=$(python3 bench/page_check.py tokens "$work/page")
  # Tokens are random: a few of the page's, and a few of the floor's, may
  # have come out alike.
  python3 -c "import sys; t, p = $floor_tokens, $page_tokens; sys.exit(not abs(t - p) <= 3 + t * t // 238328)" ||
    fail "the floor made $floor_tokens cache tokens, the page holds $page_tokens"
  if [ $record = 1 ] || [ -n "${CHECK_ONLY:-}" ]; then
    echo "$name: checked"
    stop "$replay_pid"
    continue
  fi

  # One request each under callgrind; q9web's is the stored page too.
  # With -i the connection is standard input and output: a loopback
  # connection, as a local browser's.
  python3 bench/loopback_request.py "$work/request" "$work/answer" \
    "${run_as[@]}" valgrind -q --tool=callgrind --demangle=no --dump-instr=yes \
    --toggle-collect='_ZN14q9wThreadStart3RunEv' --callgrind-out-file="$work/cg/q9web" \
    "$build/q9web" "${q9web_args[@]}" -p "$replay" -i
  python3 bench/page_check.py compare "$work/answer" "$stored/$slug.html.xz" "$webport" "${replay#*:}" ||
    fail "q9web -i's page is not the stored copy"
  keep "$work/answer" i
  keep "$work/cg/q9web" cg
  valgrind -q --tool=callgrind --demangle=no --toggle-collect='_Z12FloorRequest*' \
    --callgrind-out-file="$work/cg.floor" \
    "$build/bench/page_floor" --once "${floor_args[@]}" "$replay" "$work/page" "${commands[@]}" \
    < "$work/request" > "$work/floor.answer" || fail "the floor got no answers from the server"
  # The floor writes back the page q9web made through the recorder.
  python3 bench/page_check.py compare "$work/floor.answer" "$stored/$slug.html.xz" "$webport" \
    "${recorder#*:}" || fail "the floor's page under callgrind is not the stored copy"
  keep "$work/cg.floor" floor.cg
  mine=$(instructions "$work/cg/q9web")
  floor=$(instructions "$work/cg.floor")
  allocations=$(python3 bench/page_check.py allocations "$work/cg/q9web")

  row="| $name | $(wc -c < "$work/page") | $(millions "$mine"), $(millions "$floor") | $(ratio3 "$floor" "$mine") | $allocations |"
  if [ "$requests" -eq 0 ]; then
    row+=" - | - | - | - |"
  else
    # Every timed answer is the stored copy: q9web's names its own port
    # and the replay's, the floor's (the page q9web made through the
    # recorder) the first q9web's and the recorder's.
    page_ports=("${replay#*:}" "$webport" "${recorder#*:}")
    page_copy=$work/copy
    python3 bench/page_check.py unpack "$stored/$slug.html.xz" "$page_copy"
    start_q9web "$replay"
    start_floor "$replay" "$work/page" "$kind" --rows "$shown" "${identity[@]}"
    # Timed: as many requests as take about two seconds of q9web's work,
    # at least 10.
    count=$(python3 -c "print(max(10, min($requests, int(6e9 / $mine))))")
    for c in 1 8; do
      timed_side_by_side "$webport" "$floorport" "$target" "$count" "$c"
      row+=" $mine_rate, $floor_rate | $(ratio "$mine_rate" "$floor_rate") |"
    done
  fi
  echo "$row"
  echo "$name: $(tr '\n' ' ' < "$work/commands")" >> "$work/commands.txt"

  # The page's processes end here.
  stop "${pids[@]}"
done
name=
if [ $record = 0 ] && [ -z "${CHECK_ONLY:-}" ]; then
  echo
  echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "Commands of each page (the floor runs them too):"
  cat "$work/commands.txt"
fi
