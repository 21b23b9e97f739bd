#!/usr/bin/env bash
# Installs what is missing, builds an optimised q9web, starts the
# project's test server on the demo depot (its model mode, with the two
# demo workspaces in a temporary directory) and q9web pointed at it as
# the user alice on her workspace, and prints the address to open in a
# browser; the browser gets the login form first (user alice, password
# alice). Arguments are passed to q9web (for example -w 8080). Ctrl-C
# stops both, and the web port is free again when the script has ended.
#
# It installs only what building and running need (scripts/install-deps.sh
# run), and builds q9web alone, without the tests. With Q9WEB_BINARY set,
# that q9web is run as it is: nothing is installed or built (the tests run
# the script so).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -n "${Q9WEB_BINARY:-}" ]; then
  q9web=$Q9WEB_BINARY
else
  scripts/install-deps.sh run
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQ9_TESTS=OFF
  cmake --build build/release -j "$(nproc)" --target q9web
  q9web=build/release/q9web
fi

work=$(mktemp -d)
server=""
web=""
# q9web leads a process group of its own (it signals that group to stop
# its children), so the terminal's Ctrl-C does not reach it: the script
# stops it, and waits until it and its children have ended.
stop() {
  if [ -n "$web" ]; then
    kill -TERM "$web" 2>/dev/null || true
    wait "$web" 2>/dev/null || true
    web=""
  fi
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    server=""
  fi
}
cleanup() {
  stop
  rm -rf "$work"
}
trap cleanup EXIT
trap 'stop; exit 130' INT
trap 'stop; exit 143' TERM
trap 'stop; exit 129' HUP

# The workspaces must be readable by q9web, which runs as nobody under root.
chmod 755 "$work"
mkdir -m 755 "$work/workspaces"
# The test server prints its port as its first line.
python3 tests/server/q9testserver.py --model --workspaces "$work/workspaces" \
  tests/data/depots/demo/demo.txt > "$work/port" 2> "$work/server.log" &
server=$!
for _ in $(seq 1 600); do
  [ -s "$work/port" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
port=$(head -n 1 "$work/port" 2>/dev/null || true)
if [ -z "$port" ]; then
  echo "the test server did not start:" >&2
  cat "$work/server.log" >&2
  exit 1
fi
echo "Test server (demo depot) listening on 127.0.0.1:$port; workspaces in $work/workspaces"

# As root, q9web gives its privileges up for nobody after binding its
# port: the workspaces (written by the test server before it printed its
# port) become nobody's, so that q9web can sync, edit and save in them.
if [ "$(id -u)" -eq 0 ]; then
  chown -R --no-dereference "nobody:$(id -gn nobody)" "$work/workspaces"
fi

# Browsers log in through the login form as alice (password alice).
args=(-p "127.0.0.1:$port" -u alice -c alice-ws)
# As root, q9web gives its privileges up after binding its port.
[ "$(id -u)" -eq 0 ] && args+=(-U nobody)
# q9web prints the address to open in a browser. It runs in the
# background so that the script's traps run as soon as a signal comes.
"$q9web" "${args[@]}" "$@" < /dev/null &
web=$!
# Whichever of the two ends first (q9web, or the test server on a Ctrl-C
# that reached only it), the other is stopped with it.
status=0
wait -n "$web" "$server" || status=$?
stop
exit "$status"
