#!/usr/bin/env bash
# A load run of q9web on the loopback: ab (Debian's apache2-utils) asks for
# the folder page of 1,000 files (the stand-in server of bench/page_server.cpp
# answers) at concurrency 64 for 30 seconds, after a first hundred requests.
# It prints ab's figures, and the median and 99th-percentile time of a
# request on one line, and checks that no request failed, that no child of
# q9web is left once the run is over, and that the listening process's
# memory has not grown since the first requests.
#
#   bench/run_load_bench.sh [BUILD_DIR] [SECONDS] [CONCURRENCY] [FILES] [Q9WEB_OPTION...]
#                                   (default build/bench, 30, 64, 1000)
# The words after FILES go to q9web as more of its options (for example
# -v net.backlog=128).
# The build dir is made as for bench/run_page_bench.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
seconds=${2:-30}
concurrency=${3:-64}
files=${4:-1000}
options=("${@:5}")
command -v ab > /dev/null || { echo "needs ab: apt-get install apache2-utils" >&2; exit 2; }

. bench/bench_lib.sh

start_server "$work/server.port" "$build/bench/page_server"
server=127.0.0.1:$started_port

start_web "$server" "${options[@]}"

url="http://127.0.0.1:$webport/@md=d@//depot/f$files/?ac=83"
memory() { awk '/^VmRSS/ {print $2}' "/proc/$web/status"; }
children() { { pgrep -P "$web" || true; } | wc -l; }
# Waits (at most a minute) until q9web has no child left.
settle() {
  for _ in $(seq 1 1200); do
    [ "$(children)" -eq 0 ] && return
    sleep 0.05
  done
}

# The first requests come at the run's concurrency, so that what the
# listening process keeps per waiting connection has grown to the size the
# run needs before its memory is taken.
ab -q -n $((concurrency * 8)) -c "$concurrency" -s 60 "$url" > "$work/first.txt"
settle
before=$(memory)
ab -q -t "$seconds" -n 10000000 -c "$concurrency" -s 60 "$url" > "$work/run.txt" || true
settle
after=$(memory)
left=$(children)

grep -E "^(Document Length|Concurrency Level|Time taken|Complete requests|Failed requests|Non-2xx|Requests per second|Time per request|Transfer rate)" "$work/run.txt" || true
sed -n '/Percentage of the requests/,$p' "$work/run.txt"
percent() { awk -v p="$1%" '$1 == p {print $2}' "$work/run.txt"; }
echo "median $(percent 50) ms, 99th percentile $(percent 99) ms (q9web ${options[*]:-with its defaults})"
failed=$(awk '/^Failed requests/ {print $3}' "$work/run.txt")
non2xx=$(awk '/^Non-2xx responses/ {print $3}' "$work/run.txt")
complete=$(awk '/^Complete requests/ {print $3}' "$work/run.txt")
echo "listening process memory (VmRSS): ${before} kB after the first $((concurrency * 8)) requests, ${after} kB at the end"
echo "children left after the run: $left"
status=0
[ "${complete:-0}" -gt 0 ] || { echo "no request completed" >&2; status=1; }
[ "${failed:-1}" -eq 0 ] || { echo "failed requests: $failed" >&2; status=1; }
[ -z "$non2xx" ] || { echo "answers other than 2xx: $non2xx" >&2; status=1; }
[ "$left" -eq 0 ] || { echo "children left behind: $left" >&2; status=1; }
[ "$after" -le "$before" ] || { echo "memory grew: $before kB -> $after kB" >&2; status=1; }
exit $status
