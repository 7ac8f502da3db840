#!/usr/bin/env bash
# One task of the job array that examples/scale-out/slurm.sh submits: runs the
# shard this task is (--shard auto reads SLURM_ARRAY_TASK_ID, _MIN and _COUNT).
# Its arguments are the test's tester options and implementation.
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
set -u
"${TESTER:-tester}" --shard auto \
  --summary "$OUT/shard-$SLURM_ARRAY_TASK_ID.json" --log "$OUT/shard-$SLURM_ARRAY_TASK_ID.log" "$@"
status=$?
# A failing verdict is a result the merge reports; only an error fails the task.
[ "$status" -le 1 ]
