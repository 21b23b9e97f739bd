# Shared by the run_*_bench.sh scripts (sourced): a work folder removed at
# the end with every process started into `pids`, and the waits on their
# start-up lines.

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Waits until the file has a first line (or the process is gone); a
# large fixture may take the model depot up to a minute to load.
first_line() {
  local file=$1 pid=$2
  for _ in $(seq 1 1200); do
    [ -s "$file" ] && { head -n 1 "$file"; return; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "no start-up line in $file" >&2
  exit 1
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Starts q9web on a free port against the server address $1 (as root it
# gives up root for the user nobody) and waits for its banner; sets
# `webport` and `web` (its process id).
start_web() {
  webport=$(free_port)
  local args=(-a -p "$1" -w "$webport")
  [ "$(id -u)" -eq 0 ] && args+=(-U nobody)
  "$build/q9web" "${args[@]}" > "$work/web.out" 2>&1 &
  web=$!
  pids+=($web)
  for _ in $(seq 1 600); do grep -qs "Version: Q9Web/" "$work/web.out" && break; sleep 0.05; done
}

# Starts the floor (bench/page_floor.cpp) against the server address $1
# serving the saved page $2 of the kind $3 (its --kind) and running the
# commands q9web ran for it ($work/commands, one command a line); the
# words after $3 go to the floor as they are (its --rows, -u and -c). Sets
# `floorport` and `floor_commands` (the floor's words after its page file).
start_floor() {
  local server=$1 page=$2 kind=$3 commands=() words
  shift 3
  while read -r -a words; do
    [ ${#commands[@]} -gt 0 ] && commands+=(";")
    commands+=("${words[@]}")
  done < "$work/commands"
  "$build/bench/page_floor" --kind "$kind" "$@" "$server" "$page" "${commands[@]}" > "$work/floor.port" &
  pids+=($!)
  floorport=$(first_line "$work/floor.port" $!)
  floor_commands="${commands[*]}"
}

pages_per_second() { sed -n 's/.* \([0-9.]*\) pages\/s.*/\1/p'; }

# Serves the target $1 $count times from q9web and from the floor at
# concurrency 1 and 8 and prints each ratio, the label $2 leading.
side_by_side() {
  local target=$1 label=$2 c mine floor a b
  echo "$count requests each"
  for c in 1 8; do
    mine=$("$build/bench/page_bench" "$webport" "$target" "$count" "$c" q9web)
    floor=$("$build/bench/page_bench" "$floorport" "$target" "$count" "$c" floor)
    echo "$mine"
    echo "$floor"
    a=$(echo "$mine" | pages_per_second)
    b=$(echo "$floor" | pages_per_second)
    echo "$label, concurrency $c: q9web at $(python3 -c "print('%.2f' % ($a / $b))") of the floor's pages/s"
  done
}
