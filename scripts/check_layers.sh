#!/usr/bin/env bash
# Checks that every #include points down the layers of the house (or stays in its folder):
#   formats, platform < driver < link < engine/core < engine/stream
#   < engine/geometry, engine/libraries < engine/extensions < engine/job (with engine/vantrel.h)
#   < engine/testing < runner, artwork, render < service < host (the tool's `serve` command
#   starts the service, which includes nothing of the tool)
# barcodes/, glyphant/, lua/ and hatching/ stand alone: anything may include them, and they
# include none of the others, but for hatching/, which barcodes/ and glyphant/ build in. Tests
# (*_test.*, *_test_support.*) of any layer may use everything below the hosts, the test harness
# included; benchmarks are held to their folder's layer. fuzz/, docs/,
# examples/ and cmake/ stand above every layer and are not checked.
# Prints each include that points up and exits 1 when there is one.
#   scripts/check_layers.sh [SOURCE_DIR]
set -uo pipefail
cd "${1:-$(dirname "$0")/..}"

# The layer of a folder ("engine/job", "link"); empty for what is not a layer.
rank() {
  case $1 in
    formats | platform) echo 0 ;;
    driver) echo 1 ;;
    link) echo 2 ;;
    engine/core) echo 3 ;;
    engine/stream) echo 4 ;;
    engine/geometry | engine/libraries) echo 5 ;;
    engine/extensions) echo 6 ;;
    engine/job) echo 7 ;;
    engine/testing) echo 8 ;;
    runner | artwork | render) echo 9 ;;
    service) echo 10 ;;
    host) echo 11 ;;
    barcodes | glyphant | lua | hatching) echo alone ;;
  esac
}

# The folder that a path (a source file, or an include's path) belongs to.
folder() {
  local path=$1
  case $path in
    engine/*/*) path=${path#engine/}; echo "engine/${path%%/*}" ;;
    */*) echo "${path%%/*}" ;;
  esac
}

host_rank=$(rank host)
bad=0
while IFS=: read -r file line include; do
  from=$(folder "$file")
  # engine/vantrel.h, the exports, and the files beside it belong to the job's layer.
  case $file in engine/*/*) ;; engine/*) from=engine/job ;; esac
  to=$(folder "$include")
  [ "$include" = engine/vantrel.h ] && to=engine/job
  from_rank=$(rank "$from")
  to_rank=$(rank "$to")
  [ -n "$from_rank" ] && [ -n "$to_rank" ] || continue
  [ "$from" = "$to" ] && continue
  if [ "$from_rank" = alone ]; then
    [ "$to" = hatching ] && ok=1 || ok=0
  elif [ "$to_rank" = alone ]; then
    ok=1
  else
    # Code includes only layers below its own; a test anything below the hosts.
    top=$from_rank
    case ${file##*/} in
      *_test.* | *_test_support.*) [ "$top" -lt "$host_rank" ] && top=$host_rank ;;
    esac
    [ "$to_rank" -lt "$top" ] && ok=1 || ok=0
  fi
  if [ "$ok" = 0 ]; then
    echo "$file:$line: includes $include ($to) from $from"
    bad=1
  fi
done < <(grep -rnE --include='*.h' --include='*.hh' --include='*.hpp' --include='*.c' \
           --include='*.cc' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' \
           formats platform driver link engine runner artwork render host service barcodes \
           glyphant lua hatching 2>/dev/null |
         sed -E 's/^([^:]*):([0-9]+):[^"]*"([^"]*)".*/\1:\2:\3/')
if [ "$bad" = 0 ]; then
  echo "every include points down the layers"
fi
exit "$bad"
