#!/bin/sh
# Stands in for primer in a test of the tester: answers every command with an
# answer that fits none of them.
while read -r command; do
  echo "A_EOT_YES"
done
