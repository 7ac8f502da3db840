#!/usr/bin/env bash
# End to end: GNU parallel runs the recipe examples/scale-out/parallel.sh, 4
# shards of one test against a slow implementation on this machine, and the
# merge after them. The merge must pass with the union of the shards' coverage
# for the correct implementation, give the same result when the test is run
# again from its seed, and fail for a faulty implementation. Exits 77
# (skipped), saying why, when GNU parallel is not installed.
#
#   scale_out_parallel_test.sh TESTER PRIMER IMPLEMENTATIONS_DIR RECIPES_DIR
set -uo pipefail
tester=$1 primer=$2 implementations=$3 recipes=$4
# shellcheck source=scale_out_test_lib.sh
. "$(dirname "$0")/scale_out_test_lib.sh"

need "$tester" parallel python3
dir=$(mktemp -d "${TMPDIR:-/tmp}/tester-parallel.XXXXXX")
trap 'rm -rf "$dir"' EXIT
# GNU parallel asks once for its citation notice unless told it was seen.
export HOME=$dir
mkdir -p "$HOME/.parallel" && touch "$HOME/.parallel/will-cite"

# The timeout only guards against a hang.
run_recipe() {  # OUT IMPLEMENTATION
  OUT=$1 SHARDS=4 JOBS=4 TESTER=$tester timeout 180 "$recipes/parallel.sh" --primer "$primer" \
    -i SHIL -o LIQ,CHOC -n 200 -s 42 -- "$recipes/slow-implementation.sh" 5 "$2" >"$1.out" 2>&1
}

run_recipe "$dir/pass" "$implementations/drinks-machine"
status=$?
cat "$dir/pass.out"
[ "$status" -eq 0 ] || fail "the merge of the correct implementation's shards exited $status"
check_union "$dir/pass" 200

# The same seed and number of shards repeat the test: the same union.
run_recipe "$dir/again" "$implementations/drinks-machine" || fail "the repeated test did not pass"
python3 - "$dir/pass/merged.json" "$dir/again/merged.json" <<'PY' || fail "a repeated test covered otherwise"
import json, sys
first, again = (json.load(open(f)) for f in sys.argv[1:])
for key in ("verdict", "test", "steps", "runs", "inputs", "coverage", "covered"):
    assert first[key] == again[key], key
PY

run_recipe "$dir/fault" "$implementations/drinks-machine-early-choc"
status=$?
cat "$dir/fault.out"
[ "$status" -eq 1 ] || fail "the merge of the faulty implementation's shards exited $status, not 1"
grep -q '^FAIL in shard' "$dir/fault.out" || fail "no FAIL line in the merge's output"
echo "PASSED: 4 shards with GNU parallel and their merge"
