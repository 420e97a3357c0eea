#!/usr/bin/env bash
# Runs sample programs of the Lua distribution with two interpreters and requires the same output.
#   compare_samples.sh <patched-lua> <stock-lua> <folder of samples> <sample.lua>...
# The samples chosen are those that read no input, end by themselves and print the same text on
# every run, and that do not tell global names apart by letter case alone (fib.lua uses both
# `n` and `N`, which are one name for the patched interpreter). Exits 77 (skipped) when the
# stock interpreter is missing.
set -uo pipefail

patched=$1 stock=$2 folder=$3
shift 3
[ -x "$stock" ] || { echo "stock interpreter $stock not found: skipped"; exit 77; }
cd "$folder" || exit 1

# stdout and stderr together, the interpreter's own name taken out of its error messages, and
# the time of day masked (printf.lua prints the date, and the two runs may straddle a second).
run() {
  local lua=$1 sample=$2
  timeout 60 "$lua" "$sample" </dev/null 2>&1 |
    sed -e "s#^$lua: #lua: #" -e 's/[0-9][0-9]:[0-9][0-9]:[0-9][0-9]/hh:mm:ss/g'
  echo "exit ${PIPESTATUS[0]}"
}

differences=$(mktemp)
trap 'rm -f "$differences"' EXIT
failed=0
for sample in "$@"; do
  if diff -u <(run "$stock" "$sample") <(run "$patched" "$sample") > "$differences"; then
    echo "same: $sample"
  else
    echo "DIFFERENT: $sample"
    head -n 40 "$differences"
    failed=1
  fi
done
exit $failed
