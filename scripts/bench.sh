#!/usr/bin/env bash
# Builds and runs every benchmark program: the executables of vantrel_add_benchmark, named
# <something>_bench. Each prints its own results: Google Benchmark tables, or ratios against a
# baseline run in the same process. A ratio that has a goal is also printed as a line
#   goal: WHAT RATIO LIMIT        (the ratio should be at most LIMIT)
# and the summary at the end lists every such line with its goal beside it.
#   scripts/bench.sh [build folder] [name filter]    default: build/ (the default preset), all
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
filter=${2:-}

if [ ! -f "$build/build.ninja" ]; then
  cmake -G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_WERROR=ON >/dev/null
fi
mapfile -t benches < <(ninja -C "$build" -t targets all |
  awk -F': ' '$2 ~ /EXECUTABLE_LINKER/ && $1 ~ /_bench$/ {print $1}' | grep -e "$filter" | sort)
[ ${#benches[@]} -gt 0 ] || { echo "no benchmarks found in $build"; exit 1; }
ninja -C "$build" "${benches[@]}" >/dev/null

log=$(mktemp)
trap 'rm -f "$log"' EXIT
for bench in "${benches[@]}"; do
  echo "== $bench"
  "$build/$bench" | tee -a "$log"
done

# The language library's cost also as instruction counts, which code layout does not sway.
if [[ " ${benches[*]} " == *" lua/lua_keys_bench "* ]]; then
  echo "== lua/lua_keys_bench, instructions"
  lua/count_instructions.sh "$build/lua/lua_keys_bench"
fi

if grep -q '^goal: ' "$log"; then
  echo
  echo "== summary: each ratio beside its goal (at most)"
  awk '{ what = $2; for (i = 3; i <= NF - 2; ++i) what = what " " $i
         ok = $(NF - 1) + 0 <= $NF + 0 ? "ok" : "MISSED"
         printf "  %-56s %8.3f   goal %6.2f   %s\n", what, $(NF - 1), $NF, ok }' \
    <(grep '^goal: ' "$log")
fi
