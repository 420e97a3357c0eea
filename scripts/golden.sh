#!/usr/bin/env bash
# Records what the tool makes of every example job: messages, standard error, --stats, the
# stream the device received and both previews, one folder of files per run. Two folders made
# before and after a change are compared with `diff -r`: a change that must not alter any output
# leaves them byte-identical.
#   scripts/golden.sh OUT_DIR [tool]       tool: default build/host/vantrel
set -uo pipefail
cd "$(dirname "$0")/.."
out=${1:?usage: scripts/golden.sh OUT_DIR [tool]}
tool=${2:-build/host/vantrel}
mkdir -p "$out"
ex=examples
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

run() {  # name, then the arguments of `vantrel run` after the job
  local name=$1 job=$2
  shift 2
  "$tool" run "$job" "$@" --stats --stream "$out/$name.stream" --preview "$out/$name.svg" \
    >"$out/$name.out" 2>"$out/$name.err" </dev/null
  echo "exit $?" >>"$out/$name.out"
  "$tool" preview "$out/$name.stream" -o "$out/$name.png" >/dev/null 2>&1
  "$tool" dump "$out/$name.stream" >"$out/$name.dump" 2>&1
}

run rosette $ex/rosette.lua
run plate $ex/plate.lua
run barcodes $ex/barcodes.lua
run text $ex/text.lua --font "$font" --font rowmans
run io $ex/io.lua --input 17=1 --input 19=1 --input 0=1@200
run artwork $ex/artwork.lua --units mm --raster-image 1=$ex/artwork/logo.png \
  --raster-size 24,16 --vector-image 2=$ex/artwork/bracket.dxf
run motf $ex/motf.lua --conveyor 100
run motf-still $ex/motf.lua
# A trial run on a controller root of its own: the counter reads the same number every time.
mkdir -p "$out/controller"
VANTREL_CONTROLLER_ROOT="$out/controller" run nameplate $ex/nameplate.lua --font "$font" --dry-run
"$tool" verify $ex/barcodes.lua >"$out/barcodes.verify" 2>&1
echo "exit $?" >>"$out/barcodes.verify"
echo "golden outputs in $out"
