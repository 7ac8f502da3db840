#!/usr/bin/env bash
# Mutants that a test can tell from their model are found by a long enough
# test run: mutate writes COUNT of them (equivalent ones left out), and each,
# played by model-play, fails scripts/cross-check.sh against the model.
#
#   src/mutants/found_test.sh MODEL SEED COUNT STEPS [CROSS-CHECK OPTIONS...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=${PRIMER_BIN_DIR:-$root/build/bin}
model=$1
seed=$2
count=$3
steps=$4
shift 4
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$bin/mutate" "$model" --seed "$seed" --count "$count" --skip-equivalent -o "$dir" "$@" \
  >"$dir/made.txt"
cat "$dir/made.txt"
made=$(wc -l <"$dir/made.txt")
if ((made != count)); then
  echo "found_test: mutate wrote $made mutants, not $count" >&2
  exit 1
fi
while IFS= read -r line; do
  mutant=${line%%: *}
  status=0
  output=$("$root/scripts/cross-check.sh" "$@" "$model" "$mutant" -- -n "$steps" -s "$seed" 2>&1) ||
    status=$?
  if ((status != 1)); then
    echo "$output"
    echo "found_test: $mutant was not found (tester's exit status $status)" >&2
    exit 1
  fi
  echo "$output" | grep '^FAIL'
done <"$dir/made.txt"
