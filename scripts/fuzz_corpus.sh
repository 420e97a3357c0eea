#!/usr/bin/env bash
# Makes the seed corpora of the fuzz targets in build-fuzz/seeds/TARGET/ from the package and
# image builders, the example jobs (and the command streams they send) and the installed fonts.
# Builds the fuzz preset first if needed. Nothing it makes is committed.
#   scripts/fuzz_corpus.sh
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build-fuzz/fuzz/fuzz_seed_corpus ] || scripts/setup.sh fuzz
rm -rf build-fuzz/seeds
UBSAN_OPTIONS="halt_on_error=1:suppressions=$PWD/fuzz/known_faults.supp" \
  build-fuzz/fuzz/fuzz_seed_corpus build-fuzz/seeds examples/*.lua
# The artwork importers start from the example artwork, the DXF corpus and a sample of the
# LibreCAD part library (Debian's librecad-data).
mkdir -p build-fuzz/seeds/dxf_vector_image build-fuzz/seeds/png_raster_image
cp examples/artwork/*.dxf artwork/testdata/*.dxf build-fuzz/seeds/dxf_vector_image/
find /usr/share/librecad/library -name '*.dxf' -size -4k 2>/dev/null | head -40 |
  while read -r f; do cp "$f" "build-fuzz/seeds/dxf_vector_image/librecad-$(basename "$f")"; done
cp examples/artwork/*.png build-fuzz/seeds/png_raster_image/
