#!/usr/bin/env bash
# primer --model FILE answers random sessions exactly as the program compiled
# from FILE does: the same standard output, byte for byte, and the same exit
# status, for each seed 1..SEEDS (strategies ioco, traces and sim in turn).
#
#   tests/lts/compare_sessions.sh COMPILED FILE INPUTS OUTPUTS SEEDS [--hide GATES]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=${PRIMER_BIN_DIR:-$root/build/bin}
compiled=$1
file=$2
inputs=$3
outputs=$4
seeds=$5
shift 5
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
strategies=(ioco traces sim)
for ((seed = 1; seed <= seeds; ++seed)); do
  "$bin/lts-random" session "$seed" "$file" -i "$inputs" -o "$outputs" "$@" >"$dir/session"
  options=(-s "$seed" -i "$inputs" -o "$outputs" -S "${strategies[seed % 3]}")
  status=0
  "$compiled" "${options[@]}" <"$dir/session" >"$dir/compiled" 2>/dev/null || status=$?
  loaded_status=0
  "$bin/primer" --model "$file" "$@" "${options[@]}" <"$dir/session" >"$dir/loaded" 2>/dev/null ||
    loaded_status=$?
  if ! cmp -s "$dir/compiled" "$dir/loaded" || ((status != loaded_status)); then
    echo "compare_sessions: $compiled and primer --model $file differ, seed $seed" >&2
    echo "options: ${options[*]}; exit status $status and $loaded_status" >&2
    diff "$dir/compiled" "$dir/loaded" | head -20 >&2 || true
    exit 1
  fi
done
echo "$seeds sessions alike ($(wc -l <"$dir/compiled") lines in the last)"
