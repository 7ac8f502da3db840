# Shared by the recipes: reads the test's command line and settles its seed.
# A recipe is called as
#
#   RECIPE [TESTER OPTIONS...] -- IMPLEMENTATION [ARGUMENTS...]
#
# with the tester's options of the whole test (-i, -o, -n for the whole budget,
# -s ...) and these variables:
#
#   SHARDS   the number of shards (default 4)
#   OUT      the folder for the shards' summaries and logs and the merged
#            result (default scale-out-results)
#   TESTER   the tester program (default: tester on PATH)
#
# Every shard must run with the same seed, or their summaries are of different
# tests: without -s/--seed the recipe draws one and adds it.

SHARDS=${SHARDS:-4}
OUT=${OUT:-scale-out-results}
TESTER=${TESTER:-tester}

if ! [[ $SHARDS =~ ^[1-9][0-9]*$ ]]; then
  echo "$0: SHARDS is '$SHARDS', not a positive number" >&2
  exit 2
fi
test_args=("$@")
has_seed=false
for arg in "${test_args[@]}"; do
  [ "$arg" = -- ] && break
  case "$arg" in -s | --seed | --seed=*) has_seed=true ;; esac
done
if ! $has_seed; then
  seed=$(((RANDOM << 15 | RANDOM) % 2147483646 + 1))
  test_args=(--seed "$seed" "${test_args[@]}")
  echo "$0: seed $seed" >&2
fi
mkdir -p "$OUT"

# Joins the shards' summaries and ends with the merged verdict: 0 pass, 1 fail,
# 2 incomplete (a shard is named that is missing or did not finish).
merge_shards() {
  "$TESTER" merge "$OUT"/shard-*.json --summary "$OUT/merged.json" \
    --report "$OUT/report.html" --junit "$OUT/junit.xml"
}
