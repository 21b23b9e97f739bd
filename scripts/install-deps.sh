#!/usr/bin/env bash
# Installs what the build and the tests need and the machine lacks.
set -euo pipefail

# lld: the optimised program is linked with its per-request code laid out
# together (see CMakeLists.txt).
# chromium-headless-shell: the tests load pages in the headless browser
# (chromium's own, lighter build of it); chromium-driver (which needs
# chromium) and python3-selenium drive it through a browser session
# (tests/browser).
# tidy: the browser walk checks the HTML of every page it reaches.
packages=(cmake g++ ninja-build pkg-config libgtest-dev zlib1g-dev libssl-dev openssl
          python3 clang lld libclang-rt-dev libxml2-utils chromium chromium-headless-shell
          chromium-driver python3-selenium python3-feedparser tidy)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
