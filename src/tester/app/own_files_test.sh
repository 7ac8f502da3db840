#!/usr/bin/env bash
# End to end: what the tester leaves of its own files.
#  - `tester -j N` keeps the shards' outputs in a folder tester-jobs-* of its
#    own; a termination signal (SIGTERM, SIGINT) removes it, and stops every
#    shard and implementation.
#  - A log that another tester writes (here: held locked with flock(1)) is
#    refused with a message naming it, and is left as it was.
# Nothing waits on the clock to decide: the loops below only guard against a
# hang.
#
#   own_files_test.sh TESTER PRIMER DRINKS_MACHINE
set -uo pipefail
tester=$1 primer=$2 machine=$3
dir=$(mktemp -d "${TMPDIR:-/tmp}/tester-own-files.XXXXXX")
trap 'rm -rf "$dir"' EXIT
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

# Waits (up to a minute) until the command succeeds.
wait_until() {
  local tries
  for ((tries = 0; tries < 600; tries++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# An implementation that says it started (its pid in a file), announces
# quiescence and then hangs.
cat >"$dir/hang.sh" <<SH
#!/bin/sh
echo \$\$ >"$dir/started.\$\$"
echo Delta
exec sleep 300
SH
chmod +x "$dir/hang.sh"

started() { [ "$(find "$dir" -maxdepth 1 -name 'started.*' | wc -l)" -ge 2 ]; }
all_ended() {
  local file
  for file in "$dir"/started.*; do
    kill -0 "$(cat "$file")" 2>/dev/null && return 1
  done
  return 0
}

for signal in TERM INT; do
  rm -f "$dir"/started.*
  mkdir -p "$dir/tmp-$signal"
  TMPDIR=$dir/tmp-$signal "$tester" -j 2 --primer "$primer" -s 1 -n 10 -i SHIL -o LIQ,CHOC \
    -q announce-only -H 600000 -- "$dir/hang.sh" >"$dir/out-$signal" 2>&1 &
  pid=$!
  wait_until started || fail "SIG$signal: the shards' implementations did not start"
  [ -n "$(ls "$dir/tmp-$signal")" ] || fail "SIG$signal: no tester-jobs folder while the shards ran"
  kill -s "$signal" "$pid"
  wait "$pid"
  status=$?
  expected=$((128 + $(kill -l "$signal")))
  [ "$status" -eq "$expected" ] || fail "SIG$signal: the tester exited $status, not $expected"
  left=$(ls -A "$dir/tmp-$signal")
  [ -z "$left" ] || fail "SIG$signal: the tester left $left in its TMPDIR"
  wait_until all_ended || fail "SIG$signal: an implementation is still running"
done

# Another tester's log: refused, and not emptied.
log=$dir/locked.log
echo "another tester's record" >"$log"
err=$(flock "$log" "$tester" --primer "$primer" -s 1 -n 5 -i SHIL -o LIQ,CHOC -l "$log" \
  -- "$machine" 2>&1 >/dev/null)
status=$?
[ "$status" -eq 2 ] || fail "a locked log: the tester exited $status, not 2"
[[ $err == *"tester: error: the log $log is being written by another tester: give each test a log of its own"* ]] ||
  fail "a locked log: the tester said: $err"
[ "$(cat "$log")" = "another tester's record" ] || fail "a locked log was changed: $(cat "$log")"

exit $failed
