#!/usr/bin/env bash
# Builds the Debian package from the install of build/ (the one `cmake --install build` makes,
# under /usr), checks it, and prints its name: build/package/vantrel_<version>_<arch>.deb.
# The check: lintian finds no error and no warning (cmake/debian/lintian-overrides says why the
# few it would report are as they are), the package holds no test or benchmark, and its tool,
# unpacked into a scratch folder, runs the rosette example from the package's own copy.
#   scripts/package.sh [build folder]    then, as root: dpkg -i build/package/vantrel_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -f "$build/CPackConfig.cmake" ] || { echo "package.sh: run scripts/setup.sh first" >&2; exit 2; }
cmake --build "$build"
rm -rf "$build/package"
cpack --config "$build/CPackConfig.cmake" -B "$build/package" >/dev/null
deb=$(ls "$build"/package/*.deb)

if ! report=$(lintian --fail-on error,warning "$deb" 2>&1); then
  echo "$report" >&2
  echo "package.sh: lintian rejects $deb" >&2
  exit 1
fi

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
