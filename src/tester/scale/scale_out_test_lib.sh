# Shared by the scale-out tests: skipping with a reason, failing, and the check
# that a merged summary is the union of its shards.

skip() {
  echo "SKIPPED: $*"
  exit 77
}

fail() {
  echo "FAILED: $*"
  exit 1
}

# Skips unless the programs are installed; a tester without shards is a fault.
need() {  # TESTER PROGRAM...
  # Read whole: grep -q leaving early would end the tester by SIGPIPE, which
  # pipefail counts as no match.
  local help
  help=$("$1" --help 2>&1)
  [[ $help == *--shard* ]] || fail "$1 --help names no --shard option"
  shift
  local program
  for program in "$@"; do
    command -v "$program" >/dev/null ||
      skip "$program is not installed (scripts/check-deps.sh --scale-out installs GNU parallel," \
        "Slurm and MUNGE)"
  done
}

# Fails unless OUT/merged.json passes and is the union of the 4 summaries
# OUT/shard-*.json, with their own seeds, sharing out the budget of STEPS.
check_union() {  # OUT STEPS
  python3 - "$1" "$2" <<'PY' || fail "the merged summary in $1 is not the union of 4 shards"
import glob, json, sys
out, steps = sys.argv[1], int(sys.argv[2])
merged = json.load(open(out + "/merged.json"))
shards = [json.load(open(f)) for f in sorted(glob.glob(out + "/shard-*.json"))]
assert merged["verdict"] == "pass", merged["verdict"]
assert len(shards) == 4 and len(merged["merged"]) == 4, merged["merged"]
assert sorted(s["shard"][0] for s in shards) == [1, 2, 3, 4]
assert len(set(s["seed"] for s in shards)) == 4, "shards share a seed"
assert merged["steps"] == sum(s["steps"] for s in shards) == steps, merged["steps"]
for kind in ("states", "transitions"):
    union = sorted(set(i for s in shards for i in s["covered"][kind]))
    assert merged["covered"][kind] == union, kind
    assert merged["coverage"][kind][0] == len(union), kind
PY
}
