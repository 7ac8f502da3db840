#!/usr/bin/env bash
# Fuzzes the command reader, the event expressions, the model compiler's label
# reader, the coverage filter and whole primer sessions.
#
#   scripts/fuzz.sh                      every target for 60 seconds
#   FUZZ_SECONDS=600 scripts/fuzz.sh     every target for ten minutes
#   FUZZ_TARGETS="expr_fuzz" scripts/fuzz.sh
#   FUZZ_RSS_MB=8192 FUZZ_SECONDS=3600 scripts/fuzz.sh   (long runs: see below)
#   FUZZ_RUNS=20000 scripts/fuzz.sh      a fixed number of inputs per target
#
# Builds the targets with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/ (FUZZ_BUILD_DIR to change), first
# replays every seed and every regression input of fuzz/, then fuzzes each
# target in turn. What the fuzzer learns is kept in build-fuzz/corpus/<target>/
# for the next run; inputs that crash, leak or hang go to
# build-fuzz/findings/<target>/. Exit status 1 when anything was found.
#
# With FUZZ_RUNS each target runs that many inputs (its seeds and regression
# inputs among them) from the committed inputs alone, with the fixed seed
# FUZZ_SEED (1), and what it learns is thrown away: the amount of fuzzing does
# not depend on the speed of the machine or on earlier runs. This is the form
# continuous integration uses; time-bounded fuzzing is for finding new faults.
# (Runs with the same seed stay close but are not identical: libFuzzer's
# choices also follow the coverage each input reached.)
#
# Every distinct event text a target parses stays shared for the life of the
# process, as it does in primer, so a target's memory grows with the texts it
# has tried; FUZZ_RSS_MB (2048) is the limit beyond which libFuzzer reports
# running out of memory. Raise it for runs of an hour or more.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/check-deps.sh --fuzz

build_dir=${FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
runs=${FUZZ_RUNS:-}
seed=${FUZZ_SEED:-1}
targets=${FUZZ_TARGETS:-"reader_fuzz expr_fuzz aut_label_fuzz coverage_fuzz session_fuzz dot_fuzz"}
rss_mb=${FUZZ_RSS_MB:-2048}

# scripts/check-deps.sh --fuzz has made sure that this clang links fuzz targets.
compiler=$(command -v clang++)

# Inputs beyond these sizes are not tried. Event texts get room for nesting
# deeper than the parser's limit of 10000, driver input for lines far longer
# than the 1024 bytes a line once had to fit in.
max_len() {
  case "$1" in
    expr_fuzz | aut_label_fuzz) echo 12288 ;;
    coverage_fuzz) echo 4096 ;;
    *) echo 8192 ;;
  esac
}

flags="-O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined"
flags="$flags -fno-sanitize-recover=undefined"
cmake -S . -B "$build_dir" -DPRIMER_FUZZ=ON -DCMAKE_BUILD_TYPE= \
  -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
# shellcheck disable=SC2086
cmake --build "$build_dir" -j2 --target $targets answer_check_test

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

echo "fuzz: replaying seeds and regression inputs"
ctest --test-dir "$build_dir" --output-on-failure -R '^(fuzz\.|AnswerCheck\.)'

status=0
summary=""
for target in $targets; do
  corpus="$build_dir/corpus/$target"
  findings="$build_dir/findings/$target"
  log="$build_dir/$target.log"
  if [ -n "$runs" ]; then
    corpus="$build_dir/runs-corpus/$target"
    rm -rf "$corpus"
    bound=(-runs="$runs" -seed="$seed")
    echo "fuzz: $target for $runs inputs, seed $seed"
  else
    bound=(-max_total_time="$seconds")
    echo "fuzz: $target for $seconds s"
  fi
  mkdir -p "$corpus" "$findings" "fuzz/corpus/$target" "fuzz/regressions/$target"
  # The first directory receives new inputs; the committed ones are only read.
  # Standard output and error of the target are closed: primer writes its
  # answers and the lexer's dropped characters there.
  if "$build_dir/bin/$target" "${bound[@]}" -max_len="$(max_len "$target")" \
    -timeout=20 -rss_limit_mb="$rss_mb" -close_fd_mask=3 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" "fuzz/corpus/$target" "fuzz/regressions/$target" \
    >"$log" 2>&1; then
    result="ok"
  else
    result="FOUND A FAULT (see $log and $findings/)"
    status=1
  fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  edges=$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)
  summary="$summary$target: ${execs:-?} inputs run, ${edges:-cov: ?}, $result"$'\n'
done

echo
printf '%s' "$summary"
if [ "$status" -ne 0 ]; then
  echo "fuzz: reproduce with $build_dir/bin/<target> <file>; once fixed, keep the input in"
  echo "      fuzz/regressions/<target>/ so that every later run replays it"
fi
exit "$status"
