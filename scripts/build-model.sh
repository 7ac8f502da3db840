#!/usr/bin/env bash
# Builds build/bin/primer-NAME for an LTS file in the Aldebaran format (or a DOT
# Mealy machine), with the given gates hidden. The model is recorded in the build's cache, so later
# builds keep making it.
#
#   scripts/build-model.sh NAME FILE [GATE,GATE...]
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
# cmake turns a backslash in a path into '/', and a line break cannot stand in
# its cache: the build would look for another file, or fail on its own cache.
# (The file name as given is checked too: $(...) drops line breaks at its end.)
if [[ "$file$path$hide" == *[\\$'\n\r']* ]]; then
  printf 'model: FILE and HIDE cannot contain a backslash or a line break: FILE is %q' "$file" >&2
  [[ "$path" != "$file" ]] && printf ' (the path %q)' "$path" >&2
  [[ -n "$hide" ]] && printf ', HIDE is %q' "$hide" >&2
  printf '\n' >&2
  exit 2
fi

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

# A model that cannot be built must not stay in the cache, or every later
# configuration or build would fail on it: put back the model recorded before
# under this name, or forget the name. A recorded model whose own file no
# longer builds is forgotten too.
undo() {
  if ((had_model)) && [[ "$old_file" != "$path" || "$old_hide" != "$hide" ]]; then
    echo "model: primer-$name was not changed; the build keeps its previous models" >&2
    cmake --preset default "-DPRIMER_MODEL_FILE_$name=$old_file" \
      "-DPRIMER_MODEL_HIDE_$name=$old_hide" >/dev/null || true
  else
    if ((had_model)); then
      echo "model: primer-$name was dropped from the build: its file no longer builds;" \
        "run make model again once it does" >&2
    else
      echo "model: primer-$name was not recorded; the build keeps its previous models" >&2
    fi
    cmake --preset default -U "PRIMER_MODEL_FILE_$name" -U "PRIMER_MODEL_HIDE_$name" \
      >/dev/null || true
  fi
  exit 1
}

cmake --preset default "-DPRIMER_MODEL_FILE_$name=$path" "-DPRIMER_MODEL_HIDE_$name=$hide" || undo
cmake --build --preset default --target "primer-$name" || undo
echo "built build/bin/primer-$name from $file${hide:+ with the gates $hide hidden}"
