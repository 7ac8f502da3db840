#!/bin/sh
# An implementation of "a / x" that fails every other time it starts: on its
# 1st, 3rd, ... start it answers y. The starts are counted in the file named
# by the first argument.
count_file=$1
count=$(cat "$count_file" 2>/dev/null || echo 0)
count=$((count + 1))
echo "$count" >"$count_file"
answer=x
if [ $((count % 2)) -eq 1 ]; then answer=y; fi
echo Delta
while read -r line; do
  echo "$answer"
  echo Delta
done
