#!/usr/bin/env bash
# Runs the Indexed Job of shards, waits until it has ended (complete or failed:
# the merge names shards that did not finish), then runs the merge Job and
# prints its log. Exits with the merged verdict's status.
#
#   examples/scale-out/kubernetes.sh [kubectl options, e.g. --namespace tests]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kubectl=(kubectl "$@")

# Waits until the Job is complete or failed; prints which.
wait_for_job() {  # NAME SECONDS-BETWEEN-LOOKS
  local conditions
  until conditions=$("${kubectl[@]}" get job "$1" \
    -o jsonpath='{.status.conditions[?(@.status=="True")].type}') &&
    [[ $conditions == *Complete* || $conditions == *Failed* ]]; do
    sleep "$2"
  done
  echo "$conditions"
}

"${kubectl[@]}" delete job tester-shards tester-merge --ignore-not-found >/dev/null
"${kubectl[@]}" apply -f "$here/kubernetes-job.yaml" || exit 2
echo "$0: tester-shards ended: $(wait_for_job tester-shards 10)" >&2

"${kubectl[@]}" apply -f "$here/kubernetes-merge.yaml" || exit 2
wait_for_job tester-merge 2 >/dev/null
"${kubectl[@]}" logs job/tester-merge
pod=$("${kubectl[@]}" get pods -l job-name=tester-merge -o jsonpath='{.items[0].metadata.name}')
status=$("${kubectl[@]}" get pod "$pod" \
  -o jsonpath='{.status.containerStatuses[0].state.terminated.exitCode}')
exit "${status:-2}"
