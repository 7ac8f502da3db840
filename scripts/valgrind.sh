#!/usr/bin/env bash
# Runs primer's transcripts and the coverage filter's tests under valgrind
# memcheck: no invalid access, no use of uninitialised memory and no
# definitely lost block may occur.
#
#   scripts/valgrind.sh                  uses the default build in build/
#   VALGRIND_BUILD_DIR=build-x scripts/valgrind.sh   (build-clang: the clang build)
#   VALGRIND_OPTIONS=--track-origins=yes scripts/valgrind.sh   (to find where
#                                      an uninitialised value comes from)
#
# Every transcript (tests/transcripts/*.t) goes through the transcript runner
# with primer started under valgrind; then one primer process answers
# VALGRIND_SOAK_LINES (20000) random driver lines, valid and malformed, made by
# the soak driver; coverage's unit tests and program tests run under valgrind
# with its children traced, so every coverage process they start is checked
# too. valgrind's reports go to one log file per process in <build>/valgrind/;
# the exit status is 1 when any process reported an error.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/check-deps.sh --valgrind

build_dir=${VALGRIND_BUILD_DIR:-build}
if [ "$build_dir" = build ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default --target primer transcript_runner coverage coverage_test \
    coverage_program_test
else
  [ -f "$build_dir/CMakeCache.txt" ] ||
    cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build_dir" -j2 --target primer transcript_runner coverage coverage_test \
    coverage_program_test
fi
build_dir=$(cd "$build_dir" && pwd)

logs="$build_dir/valgrind"
rm -rf "$logs"
mkdir -p "$logs/bin"

# shellcheck disable=SC2206
memcheck=(valgrind --tool=memcheck --error-exitcode=99 --leak-check=full
  --errors-for-leak-kinds=definite --show-leak-kinds=definite ${VALGRIND_OPTIONS:-})

# The transcripts expect primer to see "primer" as its name: valgrind hands the
# program the name it was started by, so it starts a link called primer found
# on the path.
ln -sf "$build_dir/bin/primer" "$logs/bin/primer"
wrapper="$logs/bin/primer-under-valgrind"
{
  echo '#!/bin/sh'
  echo "PATH=\"$logs/bin:\$PATH\" exec ${memcheck[*]} --log-file=\"$logs/primer.%p.log\" primer \"\$@\""
} >"$wrapper"
chmod +x "$wrapper"

# A transcript that starts primer under another name (an argv0 section) is run
# as a copy in which that name is "primer", in the argv0 section and wherever
# the expected output quotes it: under valgrind the name is the path of the
# program started, and a path such as /opt/x cannot be made up for it.
as_primer() {
  awk '
    FNR == NR { if (prev == "=== argv0") name = $0; prev = $0; next }
    /^=== / { section = $0; print; next }
    section == "=== argv0" { print "primer"; next }
    {
      line = $0
      if (name != "" && (section == "=== stdout" || section == "=== stderr")) {
        out = ""
        while ((at = index(line, name)) > 0) {
          out = out substr(line, 1, at - 1) "primer"
          line = substr(line, at + length(name))
        }
        line = out line
      }
      print line
    }' "$1" "$1"
}

failed=()
count=0
# The model-file transcripts name their files as lts/transcripts/... and
# examples/...: they run in a folder where both lead to the repository's files.
work="$logs/transcript-work"
mkdir -p "$work"
ln -sfn "$PWD/tests/lts" "$work/lts"
ln -sfn "$PWD/examples" "$work/examples"
for transcript in tests/transcripts/*.t tests/lts/transcripts/*.t; do
  count=$((count + 1))
  name=$(basename "$transcript")
  transcript=$PWD/$transcript
  if grep -q '^=== argv0$' "$transcript"; then
    as_primer "$transcript" >"$logs/$name"
    transcript="$logs/$name"
  fi
  if ! (cd "$work" && "$build_dir/bin/transcript_runner" "$wrapper" "$transcript") >"$logs/$name.out" 2>&1; then
    failed+=("transcript $name (see $logs/$name.out)")
  fi
done
echo "valgrind: $count transcripts run"

soak_lines=${VALGRIND_SOAK_LINES:-20000}
"${CXX:-c++}" -std=c++20 -O2 -Wall -Wextra -Wpedantic -I. -Isrc \
  fuzz/soak_driver.cpp fuzz/answer_check.cpp src/process/child.cpp src/process/lines.cpp \
  src/process/signals.cpp -o "$logs/soak_driver"
# Memory figures mean nothing under valgrind: only crashes, errors and the
# answers count here.
if ! "$logs/soak_driver" --primer "$wrapper" --lines "$soak_lines" --work "$logs" \
  >"$logs/soak.out" 2>&1; then
  failed+=("random session of $soak_lines lines (see $logs/soak.out)")
fi
echo "valgrind: random session of $soak_lines lines run"

for test in coverage_test coverage_program_test; do
  if ! "${memcheck[@]}" --trace-children=yes --log-file="$logs/$test.%p.log" \
    "$build_dir/tests/$test" >"$logs/$test.out" 2>&1; then
    failed+=("$test (see $logs/$test.out)")
  fi
done
echo "valgrind: coverage_test and coverage_program_test run"

# Any process with errors, whatever its exit status made of it. A program whose
# debug information valgrind cannot read (DWARF 5 from clang 14, for valgrind
# before 3.20) is still checked, but its reports would name no source line:
# the project's clang builds write DWARF 4, so such a log means a build made
# some other way.
for log in "$logs"/*.log; do
  if grep -q 'ERROR SUMMARY: [1-9]' "$log"; then
    failed+=("valgrind errors in $log")
  fi
  if grep -q 'Serious error when reading debug info' "$log"; then
    failed+=("valgrind cannot read the debug information (build with -gdwarf-4): $log")
  fi
done

processes=$(find "$logs" -name '*.log' | wc -l)
if [ ${#failed[@]} -ne 0 ]; then
  echo "valgrind: FAIL ($processes processes checked)"
  printf '  %s\n' "${failed[@]}"
  exit 1
fi
echo "valgrind: PASS ($processes processes checked, no errors, no definitely lost block)"
