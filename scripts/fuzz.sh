#!/usr/bin/env bash
# Runs one fuzz target of fuzz/ for SECONDS on its corpus, in the fuzz build (build-fuzz/,
# built first if needed; the seed corpora are made by scripts/fuzz_corpus.sh when missing).
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options, e.g. -fork=4 -ignore_crashes=1]
# TARGET: package_reader, package_job, command_decoder, scan_head, barcode, image_section, font,
# job_script, dxf_vector_image, png_raster_image or mark_renderer. The corpus grows in build-fuzz/corpus/TARGET;
# a finding is written to build-fuzz/findings/TARGET/ and ends the run with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
  sed -n 2,7p "$0"
  exit 2
fi
target=${1%_fuzzer}
seconds=$2
shift 2

scripts/setup.sh fuzz >/dev/null
binary=$PWD/build-fuzz/fuzz/${target}_fuzzer
if [ ! -x "$binary" ]; then
  echo "no fuzz target '$target'; see fuzz/CMakeLists.txt" >&2
  exit 2
fi
[ -d build-fuzz/seeds/"$target" ] || scripts/fuzz_corpus.sh >/dev/null
corpus=$PWD/build-fuzz/corpus/$target
findings=$PWD/build-fuzz/findings/$target
mkdir -p "$corpus" "$findings"

# Jobs are stopped by the targets' watchdog after 1 s; a job that a stop does not end is a finding.
case $target in
  package_job|image_section|job_script) timeout=60 ;;
  *) timeout=10 ;;
esac
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$PWD/fuzz/known_faults.supp"
# An allocation past 256 MiB fails, as a large one does on the controller, so that the code's
# answer to a failed allocation runs instead of the fuzzer stopping at the request (or clearing
# gigabytes for a script's array.bytearray(2^31 - 1)).
ASAN_OPTIONS="allocator_may_return_null=1:max_allocation_size_mb=256${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export ASAN_OPTIONS
cd "$findings"  # where -jobs writes its logs
exec "$binary" "$corpus" "$OLDPWD/build-fuzz/seeds/$target" -max_total_time="$seconds" \
  -timeout="$timeout" -rss_limit_mb=4096 -artifact_prefix="$findings/" -print_final_stats=1 "$@"
