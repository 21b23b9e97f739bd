#!/usr/bin/env bash
# A load run of q9web on the loopback: ab (Debian's apache2-utils) asks for
# the folder page of 1,000 files (the stand-in server of bench/page_server.cpp
# answers) at concurrency 64 for 30 seconds, after a first round of
# requests that warms it up. The run goes in three equal parts; the
# listening process's memory is taken after the warm-up and after each
# part, each time once no child is left. It prints ab's figures of each
# part and those of the whole run (from every request's time, ab -g), and
# checks that no request failed, that no child of q9web is left once the
# run is over, and that the listening process's memory did not go on
# growing: it fails when the memory grew over each of the last two parts.
# A one-time move of the heap's high-water mark, which any part may make
# once, is no failure; a leak grows in every part.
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
# ab -r: a connection reset counts as a failed request instead of ending ab.
ab -q -r -n $((concurrency * 8)) -c "$concurrency" -s 60 "$url" > "$work/first.txt" || true
settle
memories=("$(memory)")
parts=3
part_seconds=$(( (seconds + parts - 1) / parts ))
for part in $(seq 1 $parts); do
  ab -q -r -t "$part_seconds" -n 10000000 -c "$concurrency" -s 60 -g "$work/times$part.tsv" "$url" \
    > "$work/run$part.txt" || true
  settle
  memories+=("$(memory)")
done
left=$(children)

# The sum of a figure of ab over the parts ($1: the line's label, $2: the
# field).
total() { cat "$work"/run*.txt | awk -v l="$1" -v f="$2" 'index($0, l) == 1 {s += $f} END {print s + 0}'; }
for part in $(seq 1 $parts); do
  echo "part $part of $parts:"
  grep -E "^(Complete requests|Failed requests|Non-2xx|Requests per second)" "$work/run$part.txt" || true
done
grep -E "^(Document Length|Concurrency Level)" "$work/run1.txt" || true
complete=$(total "Complete requests" 3)
failed=$(total "Failed requests" 3)
non2xx=$(total "Non-2xx responses" 3)
taken=$(total "Time taken for tests" 5)
# Every request's total time (ms), the fifth column of ab -g, over the parts.
tail -q -n +2 "$work"/times*.tsv | awk -F'\t' '{print $5}' | sort -n > "$work/times.txt"
percent() {
  awk -v p="$1" '{t[NR] = $1} END {i = int((NR * p + 99) / 100); if (i < 1) i = 1; print t[i] + 0}' \
    "$work/times.txt"
}
echo "whole run: $complete requests in $taken s, $(awk -v c="$complete" -v t="$taken" \
  'BEGIN {printf "%.1f", (t > 0 ? c / t : 0)}') requests/s, $failed failed, ${non2xx} not 2xx"
echo "median $(percent 50) ms, 99th percentile $(percent 99) ms, longest $(percent 100) ms" \
  "(q9web ${options[*]:-with its defaults})"
echo "listening process memory (VmRSS, kB): ${memories[0]} after the first $((concurrency * 8))" \
  "requests, then after each part: ${memories[*]:1}"
echo "children left after the run: $left"
status=0
[ "$complete" -gt 0 ] || { echo "no request completed" >&2; status=1; }
[ "$failed" -eq 0 ] || { echo "failed requests: $failed" >&2; status=1; }
first_failed=$(awk '/^Failed requests/ {print $3}' "$work/first.txt")
[ "${first_failed:-1}" -eq 0 ] ||
  { echo "failed requests in the warm-up: ${first_failed:-all}" >&2; status=1; }
[ "$non2xx" -eq 0 ] || { echo "answers other than 2xx: $non2xx" >&2; status=1; }
[ "$left" -eq 0 ] || { echo "children left behind: $left" >&2; status=1; }
# Growth that goes on: over each of the last two parts.
if [ "${memories[2]}" -gt "${memories[1]}" ] && [ "${memories[3]}" -gt "${memories[2]}" ]; then
  echo "memory grew over each of the last two parts: ${memories[*]} kB" >&2
  status=1
fi
exit $status
