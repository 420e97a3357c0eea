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
mapfile -t parts < <(find /usr/share/librecad/library -name '*.dxf' -size -12k 2>/dev/null | sort)
for f in "${parts[@]:0:40}"; do cp "$f" "build-fuzz/seeds/dxf_vector_image/librecad-${f##*/}"; done
cp examples/artwork/*.png build-fuzz/seeds/png_raster_image/
# Pictures of every colour type and depth, one interlaced, written by Python's zlib.
python3 - build-fuzz/seeds/png_raster_image <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
def png(name, width, height, depth, colour, row_bytes, extra=b"", interlace=0):
    raw = b"".join(b"\0" + bytes((x * 37 + y * 11) & 0xFF for x in range(row_bytes))
                   for y in range(height))
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra
    data += chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    open(f"{sys.argv[1]}/{name}.png", "wb").write(data)
png("grey1", 16, 4, 1, 0, 2)
png("grey16", 4, 4, 16, 0, 8)
png("greyalpha", 4, 4, 8, 4, 8)
png("rgb", 4, 4, 8, 2, 12)
png("rgba16", 4, 4, 16, 6, 32)
png("palette", 4, 4, 8, 3, 4, chunk(b"PLTE", bytes(range(48))) + chunk(b"tRNS", b"\x80\x40"))
PY
