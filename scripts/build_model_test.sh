#!/usr/bin/env bash
# Scripted runs of scripts/build-model.sh (what `make model` runs) against a
# small stand-in project: its primer-NAME targets succeed or fail by the
# contents of the model file ("bad" in it fails the build), so the script's
# handling of the CMake cache is seen without building a real model.
#
#   scripts/build_model_test.sh
set -uo pipefail

script=$(realpath -- "$(dirname "$0")/build-model.sh")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

cat >CMakePresets.json <<'JSON'
{
  "version": 6,
  "configurePresets": [{ "name": "default", "binaryDir": "${sourceDir}/build" }],
  "buildPresets": [{ "name": "default", "configurePreset": "default" }]
}
JSON
cat >CMakeLists.txt <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(stand_in NONE)
get_cmake_property(variables CACHE_VARIABLES)
foreach(variable IN LISTS variables)
  if(variable MATCHES "^PRIMER_MODEL_FILE_(.+)$")
    add_custom_target(primer-${CMAKE_MATCH_1} ALL
      COMMAND ${CMAKE_COMMAND} -DFILE=${${variable}} -P ${CMAKE_SOURCE_DIR}/check.cmake)
  endif()
endforeach()
CMAKE
cat >check.cmake <<'CMAKE'
file(READ "${FILE}" text)
if(text MATCHES "bad")
  message(FATAL_ERROR "model ${FILE} does not build")
endif()
CMAKE
cmake --preset default >/dev/null || exit 1

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# Runs build-model.sh; keeps its status and standard error.
make_model() {
  bash "$script" "$@" >/dev/null 2>err
  status=$?
}

# The file recorded for the model, or nothing.
recorded() {
  sed -n "s/^PRIMER_MODEL_FILE_$1:[A-Z]*=//p" build/CMakeCache.txt
}

# The whole build, as `make build` runs it, must pass.
expect_build_passes() {
  cmake --preset default >/dev/null 2>&1 && cmake --build --preset default >/dev/null 2>&1 ||
    fail "$1: the build fails afterwards"
}

echo good >good.aut
echo bad >bad.aut
echo good >turns-bad.aut

make_model one "$work/good.aut"
[[ $status == 0 && $(recorded one) == "$work/good.aut" ]] || fail "a good model is recorded"

make_model two "$work/bad.aut"
[[ $status == 1 && -z $(recorded two) ]] || fail "a new model that does not build is not recorded"
grep -q "primer-two was not recorded" err || fail "the message names the model not recorded"
expect_build_passes "new model that does not build"

make_model one "$work/bad.aut"
[[ $status == 1 && $(recorded one) == "$work/good.aut" ]] ||
  fail "a model that does not build leaves the earlier one under its name"
grep -q "primer-one was not changed" err || fail "the message says the model was kept"
expect_build_passes "replacement that does not build"

make_model three "$work/turns-bad.aut"
echo bad >turns-bad.aut
make_model three "$work/turns-bad.aut"
[[ $status == 1 && -z $(recorded three) ]] || fail "a recorded model that no longer builds is dropped"
grep -q "primer-three was dropped" err || fail "the message says the model was dropped"
expect_build_passes "recorded model that no longer builds"

# Paths CMake cannot carry: refused before the cache is touched.
mkdir 'back\slash'
echo good >'back\slash/m.aut'
printf good >$'line\nbreak.aut'
cp build/CMakeCache.txt cache.before
for file in "$work/back\\slash/m.aut" $'line\nbreak.aut'; do
  make_model four "$file"
  [[ $status == 2 ]] || fail "$(printf %q "$file") is refused"
  grep -qF "cannot contain a backslash or a line break: FILE is $(printf %q "$file")" err ||
    fail "the message names $(printf %q "$file") readably"
done
make_model four "$work/good.aut" $'a\nb'
[[ $status == 2 ]] || fail "a line break in HIDE is refused"
cmp -s build/CMakeCache.txt cache.before || fail "a refused path changes the cache"

if ((failures > 0)); then
  echo "$failures failed"
  exit 1
fi
echo "build-model.sh: all checks passed"
