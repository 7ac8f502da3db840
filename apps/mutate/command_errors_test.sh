#!/usr/bin/env bash
# mutate refuses command lines that could write no mutant, naming the fault,
# with exit status 2, and writes nothing.
#
#   apps/mutate/command_errors_test.sh MUTATE MODEL
set -uo pipefail
mutate=$1
model=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

failed=0
# Each case: the options, then the message expected on standard error.
check() {
  local message=${*: -1}
  local options=("${@:1:$#-1}")
  local err status=0
  err=$("$mutate" "$model" -o "$dir/out" "${options[@]}" 2>&1 >/dev/null) || status=$?
  if ((status != 2)) || [[ $err != "mutate: $message"* ]]; then
    echo "FAILED: mutate ${options[*]@Q}: status $status, said: ${err%%$'\n'*}"
    failed=1
  fi
  if [[ -e $dir/out ]]; then
    echo "FAILED: mutate ${options[*]@Q} made $dir/out"
    failed=1
  fi
}

check --kinds "" "--kinds '' names no kind of mutant: use output, target or both"
check --kinds , "--kinds ',' names no kind of mutant: use output, target or both"
check -k output,jump "unknown kind of mutant 'jump': use output or target"
check --count 0 "the count must be a positive number"
check --seed x "the seed must be a number"
exit $failed
