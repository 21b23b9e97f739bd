#!/usr/bin/env bash
# Installs what the machine lacks of one of two sets of packages:
#
#   install-deps.sh run    what building and running q9web and the test
#                          server need (the run command, run-server.sh)
#   install-deps.sh test   that, and what the tests need besides (the test
#                          command, test.sh)
#
# Missing packages are installed with apt-get, as root or through sudo.
set -euo pipefail

# A compiler, CMake and Ninja; the libraries q9web links (zlib, OpenSSL 3);
# Python, which the build's include check and the test server run on.
run_packages=(cmake g++ ninja-build zlib1g-dev libssl-dev python3)

# clang, lld, libclang-rt-dev: the tests are built with clang's sanitizers,
# and the optimised program is linked with lld when it is there (see
# CMakeLists.txt). libgtest-dev: the unit and end-to-end tests.
# pkg-config, openssl, libxml2-utils: the tests' own tools.
# chromium-headless-shell: the tests load pages in the headless browser
# (chromium's own, lighter build of it); chromium-driver (which needs
# chromium) and python3-selenium drive it through a browser session
# (tests/browser); python3-feedparser reads the feeds.
# tidy: the browser walk checks the HTML of every page it reaches.
test_packages=(pkg-config libgtest-dev openssl clang lld libclang-rt-dev libxml2-utils
               chromium chromium-headless-shell chromium-driver python3-selenium
               python3-feedparser tidy)

case "${1:-}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo > /dev/null; then
      echo "these packages are missing; install them as root:" >&2
      echo "  apt-get install ${missing[*]}" >&2
      exit 1
    fi
    SUDO=sudo
  fi
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
