#!/usr/bin/env bash
# Sets the project up on a Debian 12 machine: installs the packages it needs (as root, or through
# sudo), fetches the Lua 5.1.5 source tarball, and configures and builds with CMake and Ninja.
# A second run installs nothing new and rebuilds only what changed.
#   scripts/setup.sh [preset]      preset: default (build/), asan (build-asan/), tsan (build-tsan/),
#                                  fuzz (build-fuzz/: clang, the fuzz targets only)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}

packages=(
  g++ cmake ninja-build pkg-config patch ca-certificates
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libfreetype-dev libcairo2-dev libpng-dev libdxflib-dev libnanoflann-dev libzxing-dev libzint-dev
  zint fonts-dejavu-core hershey-fonts-data librecad-data lua5.1 valgrind help2man dpkg-dev lintian
  libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev libssl-dev openssl
  chromium nodejs
)
# Debian's nodejs comes without npm; a Node.js from elsewhere may bring its own.
command -v npm >/dev/null || packages+=(npm)
# The fuzz build: clang with libFuzzer and the sanitizer runtimes.
if [ "$preset" = fuzz ]; then packages+=(clang libclang-rt-14-dev); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

scripts/fetch_lua.sh .deps/lua-5.1.5.tar.gz
# puppeteer-core for the test of the service's page, at the versions package-lock.json pins.
if [ ! -d service/browser_test/node_modules/puppeteer-core ]; then
  (cd service/browser_test && npm ci --no-audit --no-fund --loglevel=error)
fi

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
