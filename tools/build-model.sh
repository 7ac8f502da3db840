#!/usr/bin/env bash
# Builds build/bin/primer-NAME for an LTS file in the Aldebaran format (or a DOT
# Mealy machine), with the given gates hidden. The model is recorded in the build's cache, so later
# builds keep making it.
#
#   tools/build-model.sh NAME FILE [GATE,GATE...]
#
# `make model NAME=... FILE=... HIDE=...` runs this from the project folder.
# Every argument reaches cmake as one word, whatever it holds.
set -euo pipefail

usage="usage: make model NAME=name FILE=path/to/model.aut [HIDE=gate1,gate2]"
name=${1:-}
file=${2:-}
hide=${3:-}

if [[ -z "$name" || -z "$file" ]]; then
  echo "$usage" >&2
  exit 2
fi
if [[ ! "$name" =~ ^[A-Za-z0-9_][A-Za-z0-9_.+-]*$ ]]; then
  echo "model: NAME '$name' cannot name a program: use letters, digits, '_', '.', '+' and '-'" >&2
  exit 2
fi
if [[ ! -f "$file" ]]; then
  echo "model: no such file: $file" >&2
  exit 2
fi
# cmake reads ';' as a list separator: such a path or gate list would be cut.
if [[ "$file" == *";"* || "$hide" == *";"* ]]; then
  echo "model: FILE and HIDE cannot contain ';'" >&2
  exit 2
fi
path=$(realpath -- "$file")

# The entry a cache holds for the variable, if any (names are compared as text,
# not as patterns).
cache=build/CMakeCache.txt
cached() {
  [[ -f "$cache" ]] && awk -v prefix="$1:" \
    'index($0, prefix) == 1 { sub(/^[^=]*=/, ""); print; found = 1 } END { exit !found }' "$cache"
}
had_model=0
if old_file=$(cached "PRIMER_MODEL_FILE_$name"); then
  had_model=1
  old_hide=$(cached "PRIMER_MODEL_HIDE_$name") || old_hide=""
fi

if ! cmake --preset default "-DPRIMER_MODEL_FILE_$name=$path" "-DPRIMER_MODEL_HIDE_$name=$hide"; then
  # A model the build refuses must not stay in the cache, or every later
  # configuration would fail on it: put back what was there before.
  echo "model: primer-$name was not recorded; the build keeps its previous models" >&2
  if ((had_model)); then
    cmake --preset default "-DPRIMER_MODEL_FILE_$name=$old_file" \
      "-DPRIMER_MODEL_HIDE_$name=$old_hide" >/dev/null
  else
    cmake --preset default -U "PRIMER_MODEL_FILE_$name" -U "PRIMER_MODEL_HIDE_$name" >/dev/null
  fi
  exit 1
fi
cmake --build --preset default --target "primer-$name"
echo "built build/bin/primer-$name from $file${hide:+ with the gates $hide hidden}"
