#!/usr/bin/env bash
# Installs what is missing, builds an optimised q9web and starts it; the
# arguments are passed to q9web.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQ9_TESTS=OFF
cmake --build build/release -j "$(nproc)"
if [ ! -x build/release/q9web ]; then
  echo "q9web is not built yet: the web server has not landed" >&2
  exit 1
fi
exec build/release/q9web "$@"
