#!/usr/bin/env bash
# Counts the instructions each program of lua_keys_bench executes on the patched and on the stock
# Lua (callgrind, inside the timed function only) and prints the ratio patched/stock. Unlike
# times, instruction counts do not move with code alignment or with the load of the machine.
#   count_instructions.sh <path of lua_keys_bench>
set -euo pipefail
bench=$1
command -v valgrind >/dev/null || { echo "valgrind not installed: instruction counts skipped"; exit 0; }

count() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='*TimeOnce*' \
    "$bench" "$1" "$2" 2>&1 | awk '/Collected :/ {print $4}'
}

printf '%-18s %14s %14s %8s\n' program "patched instr" "stock instr" ratio
"$bench" --list | while read -r program; do
  patched=$(count patched "$program")
  stock=$(count stock "$program")
  awk -v p="$program" -v a="$patched" -v b="$stock" 'BEGIN { printf "%-18s %14.0f %14.0f %8.4f\n", p, a, b, a / b }'
done
