#!/usr/bin/env bash
# Builds the project if needed and runs the whole test suite.
#   scripts/test.sh [preset]      preset: default, asan or tsan
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
scripts/setup.sh "$preset"
ctest --preset "$preset" -j "$(nproc)"
