# Shared by the run_*_bench.sh scripts (sourced): a work folder removed at
# the end with every process started into `pids`, the start of a server
# and the wait until it answers, and the timed runs of page_bench, whose
# every answer must be the page.

work=$(mktemp -d)
pids=()

# Ends the processes whose ids are given (started by this script) and
# takes them out of `pids`. Only a process that is still one of this
# shell's running jobs is signalled: the id of one that has ended may
# already be another program's.
stop() {
  local p q kept=()
  for p in "$@"; do
    if alive "$p"; then kill "$p" 2>/dev/null || true; fi
  done
  for p in "$@"; do wait "$p" 2>/dev/null || true; done
  for q in "${pids[@]}"; do
    [[ " $* " == *" $q "* ]] || kept+=("$q")
  done
  pids=("${kept[@]}")
}
# KEEP_WORK=1 keeps the work folder.
[ -z "${KEEP_WORK:-}" ] || echo "work folder: $work (kept)"
cleanup() {
  stop "${pids[@]}"
  [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

# Fails the run; the message names the page ($name) when one is set.
fail() { echo "${name:+$name: }$*" >&2; exit 1; }

# True while the process $1 is one of this shell's running jobs.
alive() { [[ " $(jobs -pr | tr '\n' ' ') " == *" $1 "* ]]; }

# Runs the command after $1 every 50 ms until it succeeds; false when the
# process $1 has ended first or after a minute (a large fixture may take
# the model depot that long to load).
wait_until() {
  local pid=$1
  shift
  for _ in $(seq 1 1200); do
    "$@" && return
    alive "$pid" || break
    sleep 0.05
  done
  "$@"
}

has_line() { [ "$(head -n 1 "$1" 2>/dev/null | wc -l)" -eq 1 ]; }

# Succeeds when a connection to the loopback port $1 is accepted.
answers() {
  python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 5).close()' \
    "$1" 2>/dev/null
}

# The name of the program a start_server command runs (past errors_to and
# its file, and python3).
program_of() {
  [ "$1" = errors_to ] && shift 2
  [ "$1" = python3 ] && shift
  basename "$1"
}

# Starts the command (its words are the arguments after $1) in the
# background with its standard output in the file $1, which is removed
# before the start so that a file of an earlier start is never read as
# this one's; the command prints its loopback port as its first line.
# Waits until that port answers. Sets `started_pid` and `started_port`.
start_server() {
  local file=$1
  shift
  rm -f "$file"
  "$@" > "$file" &
  started_pid=$!
  pids+=("$started_pid")
  local what
  what=$(program_of "$@")
  wait_until $started_pid has_line "$file" || fail "$what wrote no start-up line"
  started_port=$(head -n 1 "$file")
  [[ $started_port =~ ^[0-9]+$ ]] || fail "$what started with \"$started_port\", not a port"
  wait_until $started_pid answers "$started_port" ||
    fail "nothing answers on the port $started_port of $what"
}

# Runs the command after $1 in place of this shell with its standard error
# in the file $1 (for start_server: the process keeps the id it started
# with).
errors_to() {
  local log=$1
  shift
  exec "$@" 2> "$log"
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Starts q9web on a free port against the server address $1, with the
# words after $1 as more of its options (as root it gives up root for the
# user nobody), and waits for its banner and for its port to answer; sets
# `webport` and `web` (its process id).
start_web() {
  local args=(-a "${@:2}" -p "$1")
  [ "$(id -u)" -eq 0 ] && args+=(-U nobody)
  webport=$(free_port)
  rm -f "$work/web.out"
  "$build/q9web" "${args[@]}" -w "$webport" > "$work/web.out" 2>&1 &
  web=$!
  pids+=("$web")
  wait_until $web grep -qs "Version: Q9Web/" "$work/web.out" ||
    fail "q9web did not start: $(cat "$work/web.out")"
  wait_until $web answers "$webport" || fail "nothing answers on q9web's port $webport"
}

# Starts the floor (bench/page_floor.cpp) against the server address $1
# serving the saved page $2 of the kind $3 (its --kind) and running the
# commands q9web ran for it ($work/commands, one command a line); the
# words after $3 go to the floor as they are (its --rows, -u and -c). Sets
# `floorport` and `floor_commands` (the floor's words after its page
# file).
start_floor() {
  local server=$1 page=$2 kind=$3 commands=() words
  shift 3
  while read -r -a words; do
    [ ${#commands[@]} -gt 0 ] && commands+=(";")
    commands+=("${words[@]}")
  done < "$work/commands"
  start_server "$work/floor.port" \
    "$build/bench/page_floor" --kind "$kind" "$@" "$server" "$page" "${commands[@]}"
  floorport=$started_port
  floor_commands="${commands[*]}"
}

# What the timed answers must be: the page in the file `page_copy`, with
# the ports in `page_ports` (q9web's, the server's) masked in both as
# bench/page_check.py masks them, and its cache tokens.
page_copy=
page_ports=()

# Times the page $2 from the port $1, $3 requests at concurrency $4, the
# side $5 ("q9web" or "floor"); sets `timed_line` to page_bench's line of
# figures. Fails, naming the page, when a request failed or an answer was
# not the page.
timed() {
  timed_line=$("$build/bench/page_bench" "$@" "$page_copy" "${page_ports[@]}") ||
    fail "a timed request of $5 at concurrency $4 failed, or its answer was not the page"
}

pages_per_second() { sed -n 's/.* \([0-9.]*\) pages\/s.*/\1/p' <<< "$1"; }

# Serves the target $1 $count times from q9web and from the floor at
# concurrency 1 and 8 and prints each ratio; $2 names the page.
side_by_side() {
  local target=$1 name=$2 c a b
  echo "$count requests each"
  for c in 1 8; do
    timed "$webport" "$target" "$count" "$c" q9web
    a=$timed_line
    timed "$floorport" "$target" "$count" "$c" floor
    b=$timed_line
    echo "$a"
    echo "$b"
    echo "$name, concurrency $c: q9web at $(python3 -c "print('%.2f' % ($(pages_per_second "$a") / $(pages_per_second "$b")))") of the floor's pages/s"
  done
}
