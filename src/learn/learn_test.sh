#!/usr/bin/env bash
# learn end to end: real implementations (a Python program that speaks
# symbols, model-play playing a learned device), the learned files read back
# by primer and model-play, learn diff, and the ways a run ends early.
#
#   src/learn/learn_test.sh CASE     (CASE: symbols, device, files, diff, stops)
#
# PRIMER_BIN_DIR names the folder of learn, model-play and primer.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$(cd "${PRIMER_BIN_DIR:-$root/build/bin}" && pwd)
data=$root/src/learn/testdata
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect STATUS PATTERN COMMAND...: the exit status, and a line of the output
# (standard output and error together) that matches the pattern.
expect() {
  local status=$1 pattern=$2
  shift 2
  local output code
  output=$("$@" 2>&1)
  code=$?
  if [[ $code != "$status" ]]; then
    fail "exit status $code, not $status: $*"$'\n'"$output"
  elif ! grep -qE -- "$pattern" <<<"$output"; then
    fail "no line matches '$pattern': $*"$'\n'"$output"
  fi
}

printf 'coin\npress button\nsay "hi"\n' >"$work/alphabet"
fake=("$data/fake_mealy.py")

case ${1:-} in
symbols)
  # With a reset line, and with a fresh process for each query.
  expect 0 "learned 3 states" "$bin/learn" --alphabet "$work/alphabet" --reset RESET \
    -o "$work/reset.dot" -- "${fake[@]}" --reset RESET
  expect 0 "are equivalent" "$bin/learn" diff "$data/coffee.dot" "$work/reset.dot"
  # (A small test budget: each query starts the interpreter.)
  expect 0 "learned 3 states" "$bin/learn" --alphabet "$work/alphabet" --eq-budget 60 \
    -o "$work/fresh.dot" -- "${fake[@]}"
  expect 0 "are equivalent" "$bin/learn" diff "$data/coffee.dot" "$work/fresh.dot"
  ;;
device)
  # A learned Bluetooth device, played by model-play, learned back.
  model=$root/examples/learned/bluetooth-CC2650.dot
  inputs=scan_req,connection_req,length_req,length_rsp,feature_rsp,feature_req,version_req,mtu_req,pairing_req
  expect 0 "learned 5 states" "$bin/learn" -i "$inputs" --io events --reset RESET \
    -o "$work/cc2650.dot" -- "$bin/model-play" --reset-line RESET "$model"
  expect 0 "are equivalent" "$bin/learn" diff "$model" "$work/cc2650.dot"
  ;;
files)
  # The learned file, with its blanks, quotes, '|', '&' between outputs,
  # braces and letters beyond ASCII, reads back as the same symbols: primer
  # reads it, and learning it back through model-play (which plays it as
  # primer reads it) gives the same machine.
  expect 0 "learned 3 states" "$bin/learn" --alphabet "$work/alphabet" --reset RESET \
    -o "$work/coffee.dot" -- "${fake[@]}" --reset RESET
  output=$(printf 'C_QUIT\n' | "$bin/primer" --model "$work/coffee.dot" -i In -o Out 2>&1)
  if grep -q "A_ERROR" <<<"$output"; then fail "primer does not read the learned file: $output"; fi
  expect 0 "learned 3 states" "$bin/learn" --alphabet "$work/alphabet" --io events \
    --reset RESET -o "$work/again.dot" -- "$bin/model-play" --reset-line RESET "$work/coffee.dot"
  expect 0 "are equivalent" "$bin/learn" diff "$work/coffee.dot" "$work/again.dot"
  if ! cmp -s "$work/coffee.dot" "$work/again.dot"; then
    fail "learned twice, the files differ"$'\n'"$(diff "$work/coffee.dot" "$work/again.dot")"
  fi
  ;;
diff)
  a=$root/examples/learned/bluetooth-CC2650.dot
  b=$root/examples/learned/bluetooth-nRF52832.dot
  expect 1 "differ after 1 input: connection_req$" "$bin/learn" diff "$a" "$b"
  expect 1 "^  .*bluetooth-nRF52832.dot: BTLE\|BTLE_DATA\|L2CAP_Hdr\|Raw\|SM_Hdr$" \
    "$bin/learn" diff "$a" "$b"
  # Told apart only after a few inputs: a mutant that differs deeper down.
  sed 's#^s2 -> s1  \[label="connection_req/#s2 -> s4  [label="connection_req/#' "$a" >"$work/mutant.dot"
  expect 1 "differ after 4 inputs: " "$bin/learn" diff "$a" "$work/mutant.dot"
  expect 0 "are equivalent" "$bin/learn" diff "$a" "$a"
  expect 2 "missing.dot" "$bin/learn" diff "$a" "$work/missing.dot"
  ;;
stops)
  # A limit: the hypothesis so far, marked, and exit status 1.
  expect 1 "stopped: the query limit of 12 was reached; wrote the hypothesis so far" \
    "$bin/learn" --alphabet "$work/alphabet" --reset RESET --max-queries 12 \
    -o "$work/partial.dot" -- "${fake[@]}" --reset RESET
  if ! grep -q "^// learn stopped early (the query limit of 12 was reached)" "$work/partial.dot"; then
    fail "the partial model is not marked: $(head -3 "$work/partial.dot")"
  fi
  # Not deterministic: the word and the answers, no model, exit status 2.
  expect 2 "not deterministic: asked '.*press button" "$bin/learn" \
    --alphabet "$work/alphabet" --reset RESET -o "$work/flaky.dot" -- "${fake[@]}" --reset RESET --flaky
  expect 2 "coin/light\|green press button/tea .*\([0-9] times?\)$" "$bin/learn" \
    --alphabet "$work/alphabet" --reset RESET -o "$work/flaky.dot" -- "${fake[@]}" --reset RESET --flaky
  if [[ -e $work/flaky.dot ]]; then fail "a model was written for a nondeterministic implementation"; fi
  # An implementation that ends, or never starts.
  expect 2 "implementation exited with status 3 after the input" "$bin/learn" \
    --alphabet "$work/alphabet" --reset RESET -- "${fake[@]}" --reset RESET --die-after 5
  expect 2 "cannot start '$work/none'" "$bin/learn" -i a -- "$work/none"
  # One that never says it is quiescent.
  expect 2 "no quiescence line \('Ready'\)" "$bin/learn" -i a -d Ready --timeout 500 \
    -- sh -c 'while read -r line; do echo x; done'
  # An output no model can hold, seen as soon as it comes.
  expect 2 "wrote the output '' after the input 'a' \(input 1 of 'a'\), which a learned model cannot hold" \
    "$bin/learn" -i a -- sh -c 'echo Delta; while read -r line; do echo; echo Delta; done'
  # A model file that cannot be written is found out before learning.
  expect 2 "cannot write '$work/no/such/folder.dot'" "$bin/learn" -i a -o "$work/no/such/folder.dot" \
    -- "${fake[@]}"
  # Usage.
  expect 2 "give the input symbols" "$bin/learn" -- "${fake[@]}"
  expect 2 "the input symbol 'a/b' cannot be learned" "$bin/learn" -i a/b -- "${fake[@]}"
  expect 2 "'Coin' and 'coin' differ only in letter case" "$bin/learn" -i Coin,coin -- "${fake[@]}"
  ;;
*)
  echo "usage: learn_test.sh symbols|device|files|diff|stops" >&2
  exit 2
  ;;
esac

if ((failures > 0)); then
  echo "learn_test $1: $failures failed" >&2
  exit 1
fi
echo "learn_test $1: passed"
