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
