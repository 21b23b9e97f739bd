#!/usr/bin/env bash
# Installs what is missing, builds an optimised q9web, starts the
# project's test server on the demo depot (its model mode, with the two
# demo workspaces in a temporary directory) and q9web pointed at it as
# the user alice on her workspace, and prints the address to open in a
# browser; the browser gets the login form first (user alice, password
# alice). Arguments are passed to q9web (for example -w 8080). Ctrl-C
# stops both.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQ9_TESTS=OFF
cmake --build build/release -j "$(nproc)"

work=$(mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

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

# Browsers log in through the login form as alice (password alice).
args=(-p "127.0.0.1:$port" -u alice -c alice-ws)
# As root, q9web gives its privileges up after binding its port.
[ "$(id -u)" -eq 0 ] && args+=(-U nobody)
# q9web prints the address to open in a browser.
build/release/q9web "${args[@]}" "$@"
