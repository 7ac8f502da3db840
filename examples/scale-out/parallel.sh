#!/usr/bin/env bash
# Runs the shards of one test with GNU parallel, on this machine's cores or, with
# SSHLOGIN, on other hosts, then merges them.
#
#   [SHARDS=4] [JOBS=N] [SSHLOGIN=...] [OUT=dir] [TESTER=tester] \
#     examples/scale-out/parallel.sh -i GATES -o GATES -n STEPS [-s SEED] -- IMPLEMENTATION...
#
# JOBS    how many shards run at once on each host (default: one a core)
# SSHLOGIN  GNU parallel's --sshlogin, e.g. "4/alice@host1,4/host2": each host
#         needs the tester, primer and the implementation at the same paths;
#         the summaries come back into OUT.
#
# Each job runs `tester --shard K/N`; its number K is the job's input (1..N), not
# PARALLEL_JOBSLOT, whose slots are reused when there are more shards than jobs.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.sh
. "$here/common.sh"

options=(--halt never --line-buffer --tagstring 'shard {}')
[ -n "${JOBS:-}" ] && options+=(--jobs "$JOBS")
if [ -n "${SSHLOGIN:-}" ]; then
  # The remote shard writes its files into its working folder; parallel brings
  # them back and removes them there.
  options+=(--sshlogin "$SSHLOGIN" --workdir ... --return "shard-{}.json" --return "shard-{}.log"
    --cleanup)
  seq "$SHARDS" | parallel "${options[@]}" \
    "$TESTER" --shard "{}/$SHARDS" --summary "shard-{}.json" --log "shard-{}.log" "${test_args[@]}"
  # --return puts the files beside the working folder of parallel: move them.
  for k in $(seq "$SHARDS"); do
    [ -f "shard-$k.json" ] && mv "shard-$k.json" "shard-$k.log" "$OUT/" 2>/dev/null
  done
else
  seq "$SHARDS" | parallel "${options[@]}" \
    "$TESTER" --shard "{}/$SHARDS" --summary "$OUT/shard-{}.json" --log "$OUT/shard-{}.log" \
    "${test_args[@]}"
fi
# parallel's status counts the shards that did not pass; the merge tells why.
merge_shards
