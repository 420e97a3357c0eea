#!/usr/bin/env bash
# Draws the pictures of docs/transforms.md with the tool: each picture's script after plate.lua.
# With --check, draws them into a scratch folder and fails when they differ from the ones here.
#   docs/transforms/make_pictures.sh [--check] [tool]      tool: default build/host/vantrel
set -euo pipefail
cd "$(dirname "$0")"
check=false
if [ "${1:-}" = --check ]; then check=true; shift; fi
tool=${1:-../../build/host/vantrel}
[[ $tool = /* ]] || tool=$PWD/$tool
out=$PWD
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
$check && out=$scratch
for picture in upright turned falls_apart scaled; do
  cat plate.lua "$picture.lua" >"$scratch/$picture.lua"
  "$tool" run "$scratch/$picture.lua" --no-progress --spot 0.3 --preview "$out/$picture.svg" \
    >/dev/null
  if $check && ! cmp -s "$picture.svg" "$out/$picture.svg"; then
    echo "docs/transforms/$picture.svg is not what the tool draws now: run make_pictures.sh" >&2
    exit 1
  fi
done
