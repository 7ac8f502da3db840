#!/usr/bin/env bash
# Runs the shards of one test as a Slurm job array, then merges them in a job
# that starts when every task has ended (whatever its exit status), and waits
# for the merged verdict.
#
#   [SHARDS=4] [OUT=dir] [TESTER=tester] [SBATCH_OPTIONS="--partition=..."] \
#     examples/scale-out/slurm.sh -i GATES -o GATES -n STEPS [-s SEED] -- IMPLEMENTATION...
#
# OUT must be on a file system every node sees (the summaries meet there), and
# the tester, primer and the implementation must be at the same paths on every
# node. The tasks read their shard from Slurm (--shard auto): the array's task
# IDs 1..SHARDS are shards 1/N..N/N.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.sh
. "$here/common.sh"
OUT=$(cd "$OUT" && pwd)
read -r -a extra <<<"${SBATCH_OPTIONS:-}"

# The tasks get this environment (sbatch's default --export=ALL; naming
# variables there would have Slurm load the user's login environment as well,
# which takes seconds a task).
export TESTER OUT
array=$(sbatch --parsable "${extra[@]}" --array="1-$SHARDS" --job-name=tester-shards \
  --output="$OUT/slurm-%A_%a.out" "$here/slurm-array.sbatch" "${test_args[@]}") || exit 2
array=${array%%;*}
echo "$0: job array $array of $SHARDS shards" >&2

# The merge runs as a job too, after every task (afterany: a failing shard is a
# result, not a reason to skip the merge); --wait returns its exit status.
sbatch --wait "${extra[@]}" --dependency="afterany:$array" --kill-on-invalid-dep=yes \
  --job-name=tester-merge --output="$OUT/merge.out" \
  --wrap="$(printf '%q ' "$TESTER" merge) $(printf '%q' "$OUT")/shard-*.json $(printf '%q ' \
    --summary "$OUT/merged.json" --report "$OUT/report.html" --junit "$OUT/junit.xml")"
status=$?
cat "$OUT/merge.out"
exit "$status"
