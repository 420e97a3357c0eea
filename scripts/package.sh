#!/usr/bin/env bash
# Builds the Debian package from the install of build/ (the one `cmake --install build` makes,
# under /usr), checks it, and prints its name: build/package/vantrel_<version>_<arch>.deb.
# The check: the package holds no test or benchmark, and its tool, unpacked into a scratch
# folder, runs the rosette example from the package's own copy.
#   scripts/package.sh             then, as root: dpkg -i build/package/vantrel_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/CPackConfig.cmake ] || { echo "package.sh: run scripts/setup.sh first" >&2; exit 2; }
cmake --build build
rm -rf build/package
cpack --config build/CPackConfig.cmake -B build/package >/dev/null
deb=$(ls build/package/*.deb)

if dpkg-deb -c "$deb" | grep -Ei 'test|bench|\.a$'; then
  echo "package.sh: $deb holds tests or benchmarks" >&2
  exit 1
fi
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
(cd "$root" && env -u VANTREL_KRX1_DRIVER_LIBRARY ./usr/bin/vantrel run \
  usr/share/doc/vantrel/examples/rosette.lua --preview rosette.svg --no-progress >/dev/null)
[ -s "$root/rosette.svg" ] || { echo "package.sh: the packaged tool drew nothing" >&2; exit 1; }
echo "$deb"
