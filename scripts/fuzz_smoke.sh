#!/usr/bin/env bash
# A short run of every fuzz target on its corpus (scripts/fuzz.sh; the fuzz preset is built
# first): one line of libFuzzer's totals per target, or the whole log of a target that failed.
#   scripts/fuzz_smoke.sh [SECONDS per target, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
scripts/setup.sh fuzz >/dev/null
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for target in package_reader package_job command_decoder scan_head barcode image_section font \
              job_script dxf_vector_image png_raster_image mark_renderer; do
  if ! scripts/fuzz.sh "$target" "$seconds" >"$log" 2>&1; then
    cat "$log"
    echo "fuzz target $target failed; the input is in build-fuzz/findings/$target/" >&2
    exit 1
  fi
  grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | sed "s/^/$target: /" || true
done
