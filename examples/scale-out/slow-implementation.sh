#!/usr/bin/env bash
# A slow implementation for trying shards: passes each input line to the
# implementation it wraps only after a delay, as a device or a server that
# takes its time would.
#
#   slow-implementation.sh MILLISECONDS PROGRAM [ARGUMENTS...]
#
# Example: slow-implementation.sh 5 build/bin/drinks-machine
set -euo pipefail
if [ $# -lt 2 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 MILLISECONDS PROGRAM [ARGUMENTS...]" >&2
  exit 2
fi
delay=$(printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)))
shift
while IFS= read -r line; do
  sleep "$delay"
  printf '%s\n' "$line"
done | exec "$@"
