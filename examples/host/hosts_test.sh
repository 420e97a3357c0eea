#!/usr/bin/env bash
# The example hosts against an install in a fresh prefix: builds them with find_package(Vantrel)
# (and the runner host once more with pkg-config), packs every example job with the installed
# tool, and runs each package to its end with every host. Each host must print every message of
# the job exactly as `vantrel run` prints them and exit 0; a stopped job must end with
# "Interrupted!" and exit 1.
#   hosts_test.sh BUILD_DIR SOURCE_DIR LIBDIR CXX "CXX_AND_LINK_FLAGS"
set -euo pipefail
build=$1 source=$2 libdir=$3 cxx=$4 flags=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
prefix=$work/prefix
unset VANTREL_KRX1_DRIVER_LIBRARY VANTREL_KRX1_DEVICE
case $flags in  # see cmake/consumer/install_test.sh
  *-fsanitize=*) export VANTREL_KRX1_DRIVER_LIBRARY=$prefix/$libdir/libkrxsim.so ;;
esac
export VANTREL_CONTROLLER_ROOT=$work/controller
export VANTREL_INPUT_WAIT_TIMEOUT_MS=100  # io.lua waits for a start input that nobody gives

cmake -S "$source/examples/host" -B "$work/hosts" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$work/hosts" >/dev/null
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
# shellcheck disable=SC2046,SC2086  # the flags are lists of words
"$cxx" -std=c++20 $flags "$source/examples/host/runner_host.cc" -o "$work/runner-host-pc" \
  $(pkg-config --cflags --libs vantrel-runner) -pthread \
  -Wl,-rpath,"$(pkg-config --variable=libdir vantrel-runner)"
hosts=("$work/hosts/runner-host" "$work/runner-host-pc" "$work/hosts/bare-host")

tool=$prefix/bin/vantrel
ex=$source/examples
pack() {  # name, job, then the options of `vantrel pack`
  local name=$1 job=$2
  shift 2
  "$tool" pack "$job" "$@" -o "$work/$name.pkg" 2>"$work/err" ||
    fail "cannot pack $job: $(cat "$work/err")"
}
pack rosette "$ex/rosette.lua"
pack plate "$ex/plate.lua"
pack barcodes "$ex/barcodes.lua"
pack text "$ex/text.lua" --font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf --font rowmans
pack io "$ex/io.lua"
pack artwork "$ex/artwork.lua" --units mm --raster-image 1="$ex/artwork/logo.png" \
  --raster-size 24,16 --vector-image 2="$ex/artwork/bracket.dxf"
pack motf "$ex/motf.lua"
pack hello "$ex/hello.lua"
pack reports "$ex/host/reports.lua"
pack forever "$ex/host/forever.lua"

for job in rosette plate barcodes text io artwork motf hello reports; do
  expected=$("$tool" run "$work/$job.pkg" 2>/dev/null) || fail "vantrel run $job"
  for host in "${hosts[@]}"; do
    got=$(timeout 60 "$host" "$work/$job.pkg" 2>"$work/err") ||
      fail "${host##*/} $job exited $?: $(cat "$work/err")"
    [ "$got" = "$expected" ] || fail "${host##*/} $job printed:
$got
but the job's messages are:
$expected"
  done
  count=$(printf '%s' "$expected" | grep -c '' || true)
  echo "$job: $count messages, every host"
done
[ "$count" -eq 250 ] || fail "reports.lua did not print 250 messages"

# A job stopped from outside: every host ends it with "Interrupted!".
for host in "${hosts[@]}"; do
  "$host" "$work/forever.pkg" >"$work/out" 2>"$work/err" &
  pid=$!
  for _ in $(seq 500); do grep -q started "$work/out" && break; sleep 0.01; done
  kill -INT $pid
  status=0
  wait $pid || status=$?
  [ "$status" = 1 ] || fail "${host##*/} exited $status after Ctrl-C: $(cat "$work/err")"
  [ "$(tail -1 "$work/out")" = "[1,0]Interrupted!" ] || fail "${host##*/}: $(cat "$work/out")"
done
echo "a stop ends the job in every host"
