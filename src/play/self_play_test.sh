#!/usr/bin/env bash
# A model played by model-play against primer on the same model passes, for
# every seed: the player only ever does what the model allows.
#
#   src/play/self_play_test.sh MODEL STEPS SEEDS [CROSS-CHECK OPTIONS...]
#
# Runs scripts/cross-check.sh MODEL MODEL once per seed 1..SEEDS (tester's seed
# and the player's seed alike) with STEPS steps; fails at the first run that
# does not pass.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
model=$1
steps=$2
seeds=$3
shift 3
for ((seed = 1; seed <= seeds; ++seed)); do
  if ! output=$("$root/scripts/cross-check.sh" "$@" --player-seed "$seed" "$model" "$model" -- \
    -n "$steps" -s "$seed" 2>&1); then
    echo "$output"
    echo "self_play_test: $model did not pass against itself with seed $seed" >&2
    exit 1
  fi
  echo "$output" | tail -n 1
done
