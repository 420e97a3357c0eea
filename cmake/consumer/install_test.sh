#!/usr/bin/env bash
# Installs a build into a fresh prefix, moves the prefix elsewhere (an install must not depend
# on where it was made), checks what was installed, and builds and runs the consumer program
# against it with CMake's find_package and with pkg-config.
#   install_test.sh BUILD_DIR CONSUMER_DIR VERSION LIBDIR CXX "CXX_AND_LINK_FLAGS"
set -euo pipefail
build=$1 consumer=$2 version=$3 libdir=$4 cxx=$5 flags=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/staged" >/dev/null
mv "$work/staged" "$work/prefix"
prefix=$work/prefix
# The device link must find the installed driver itself, through its run path. Sanitizers take
# dlopen over and lose the caller's run path (google/sanitizers#1219): there the setting names it.
unset VANTREL_KRX1_DRIVER_LIBRARY
case $flags in
  *-fsanitize=*) export VANTREL_KRX1_DRIVER_LIBRARY=$prefix/$libdir/libkrxsim.so ;;
esac

# Nothing of the tests, benchmarks or static archives; each library under its soname.
stray=$(cd "$prefix" && find . \( -name '*test*' -o -name '*bench*' -o -name '*.a' \) -print)
[ -z "$stray" ] || fail "installed but not wanted: $stray"
for lib in vantrel barcodes kestrum glyphant vantrel-runner; do
  file=$prefix/$libdir/lib$lib.so.$version
  [ -f "$file" ] || fail "missing $file"
  soname=$(readelf -d "$file" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = "lib$lib.so.${version%%.*}" ] || fail "lib$lib soname is '$soname'"
  [ -L "$prefix/$libdir/$soname" ] || fail "no $soname link"
done
for elf in "$prefix"/bin/* "$prefix/$libdir"/*.so*; do
  if readelf -d "$elf" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
    fail "$elf still looks into the build tree"
  fi
done
[ -f "$prefix/share/man/man1/vantrel.1.gz" ] || fail "no manual page"

tool_version=$("$prefix/bin/vantrel" --version)
[ "$tool_version" = "vantrel $version" ] || fail "vantrel --version says '$tool_version'"

# The installed examples run from the install as the README shows them, the artwork one with
# its picture and drawing.
examples=$prefix/share/doc/vantrel/examples
(cd "$examples/.." && "$prefix/bin/vantrel" run examples/artwork.lua --units mm --no-progress \
  --raster-image 1=examples/artwork/logo.png --raster-size 24,16 \
  --vector-image 2=examples/artwork/bracket.dxf --preview "$work/art.png" >/dev/null) ||
  fail "the installed artwork example does not run"
[ -s "$work/art.png" ] || fail "the installed artwork example drew nothing"

cmake -S "$consumer" -B "$work/cmake-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" -DVANTREL_VERSION="$version" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
echo "--- built with find_package(Vantrel):"
"$work/cmake-build/consumer"

export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
modules="vantrel vantrel-barcodes vantrel-kestrum vantrel-glyphant vantrel-runner"
for m in $modules; do
  [ "$(pkg-config --modversion "$m")" = "$version" ] || fail "$m.pc is not version $version"
done
# shellcheck disable=SC2046,SC2086  # the flags are lists of words
"$cxx" -std=c++20 $flags "$consumer/consumer.cc" -o "$work/consumer-pc" \
  $(pkg-config --cflags --libs $modules) -Wl,-rpath,"$(pkg-config --variable=libdir vantrel)"
echo "--- built with pkg-config:"
"$work/consumer-pc"
